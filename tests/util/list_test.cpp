/*
 * Checks List, a growable array of item pointers, through growth, insertion, removal, stack use,
 * searching, clearing, copying and refused allocations. The fixture supplies the items: fill turns
 * a text into pointers to the fixture's own characters, and contents walks a list and turns it
 * back into text. Order can therefore be compared as a short string, while identity is compared by
 * address. Scoped FailingAlloc guards either count allocations or refuse them.
 */
#include "util/list.h"

#include <string.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/failing_alloc.h"

namespace {

class ListTest : public testing::Test {
protected:
    // The lists store the addresses of these members, so repeated letters in a fill are the same
    // pointer several times.
    char a = 'a', b = 'b', c = 'c', x = 'x';

    static std::string contents(const List &list) {
        std::string s;
        ListIterator it = list.iterator();
        while (it.hasNext()) s += *static_cast<char *>(it.next());
        return s;
    }
    void fill(List &list, const char *items) {
        for (const char *p = items; *p; ++p) list.add(item(*p));
    }
    // A letter other than a, b or c yields x, so fill texts should keep to these four for contents
    // to give them back.
    void *item(char which) {
        switch (which) {
            case 'a': return &a;
            case 'b': return &b;
            case 'c': return &c;
            default: return &x;
        }
    }
};

TEST_F(ListTest, GrowsByTenSlots) {
    List list;
    EXPECT_EQ(0, list.getCapacity());
    EXPECT_EQ(nullptr, list.peek());
    // Capacity after each add: the array appears with the first item, and the 11th and 21st adds,
    // which find it full, bring ten more slots each.
    int expected[] = {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 30};
    for (int i = 0; i < 21; ++i) {
        list.add(&a);
        EXPECT_EQ(i + 1, list.getCount());
        EXPECT_EQ(expected[i], list.getCapacity()) << "after add " << i + 1;
    }
    list.insert(0, &b);
    EXPECT_EQ(22, list.getCount());
    EXPECT_EQ(&b, list.get(0));
    // The insert at the front moved all 21 earlier items up by one, so the last one is now at
    // index 21.
    EXPECT_EQ(&a, list.get(21));
}

// On its owner's storage the list allocates only when it outgrows it, keeps
// its items across that step, and frees only its own block (the sanitizers
// check the owner's storage is never freed).
TEST_F(ListTest, OwnersStorageServesUntilOutgrown) {
    void *slots[3];
    List list(slots, 3);
    testsupport::FailingAlloc count;
    fill(list, "abc");
    EXPECT_EQ(0, count.allocations());
    EXPECT_EQ(3, list.getCapacity());
    list.add(&x);
    EXPECT_EQ(1, count.allocations());
    // Growth adds ten to the size the owner lent, 3 + 10 = 13, rather than rounding to a multiple
    // of ten.
    EXPECT_EQ(13, list.getCapacity());
    EXPECT_EQ("abcx", contents(list));
    EXPECT_EQ(&x, list.pop());
    List copy(list);
    EXPECT_EQ("abc", contents(copy));
}

TEST_F(ListTest, InsertAtPositions) {
    struct Case {
        int pos;
        // A position past the end appends, as 7 does in a list of two, while a negative one
        // inserts nothing.
        const char *result;
    } cases[] = {{0, "xab"}, {1, "axb"}, {2, "abx"}, {7, "abx"}, {-1, "ab"}};
    for (const Case &cs : cases) {
        List list;
        fill(list, "ab");
        list.insert(cs.pos, &x);
        EXPECT_EQ(cs.result, contents(list)) << "insert at " << cs.pos;
    }
    List empty;
    empty.insert(-1, &x);
    // The negative position is turned down before any array is allocated; position 0 in the empty
    // list is valid.
    EXPECT_EQ(0, empty.getCapacity());
    empty.insert(0, &x);
    EXPECT_EQ("x", contents(empty));
}

TEST_F(ListTest, RemoveAtPositions) {
    struct Case {
        int pos;
        char removed;  // 0: nothing
        const char *rest;
    } cases[] = {{0, 'a', "bc"}, {1, 'b', "ac"}, {2, 'c', "ab"}, {3, 0, "abc"}, {-1, 0, "abc"}};
    for (const Case &cs : cases) {
        List list;
        fill(list, "abc");
        void *got = list.remove(cs.pos);
        EXPECT_EQ(cs.removed ? item(cs.removed) : nullptr, got) << "remove at " << cs.pos;
        EXPECT_EQ(cs.rest, contents(list)) << "remove at " << cs.pos;
        // Removing closes the gap but does not shrink the array, and a position out of range gives
        // null and leaves the items alone.
        EXPECT_EQ(10, list.getCapacity());
    }
}

TEST_F(ListTest, StackOperations) {
    List stack;
    EXPECT_EQ(nullptr, stack.pop());
    EXPECT_EQ(nullptr, stack.peek());
    fill(stack, "abc");
    EXPECT_EQ(&c, stack.peek());
    EXPECT_EQ(&c, stack.pop());
    EXPECT_EQ(&b, stack.pop());
    EXPECT_EQ(&a, stack.peek());
    EXPECT_EQ(&a, stack.pop());
    EXPECT_EQ(nullptr, stack.pop());
    // Popping down to empty, and once more beyond that, keeps the array for later pushes.
    EXPECT_EQ(10, stack.getCapacity());
}

// Zero means a match, as in 'b' - 'b'; the two arguments have different meanings, so find must not
// swap them.
int compareChars(const void *element, const void *item) {
    // Element first, item second: the item is a text, the element a char.
    return *static_cast<const char *>(element) - static_cast<const char *>(item)[0];
}

TEST_F(ListTest, FindByPointerOrComparison) {
    List list;
    char otherB = 'b';
    fill(list, "abab");
    // The list now reads a, b, a, b, b, where the last b has another address: a pointer search
    // finds it at 4, while a comparison stops at the first equal letter, at 1.
    list.add(&otherB);
    EXPECT_EQ(1, list.find(&b, nullptr));
    EXPECT_EQ(4, list.find(&otherB, nullptr));
    EXPECT_EQ(-1, list.find(&c, nullptr));
    EXPECT_EQ(1, list.find("b", compareChars));
    EXPECT_EQ(-1, list.find("c", compareChars));
    EXPECT_EQ(-1, List().find(&a, nullptr));
}

TEST_F(ListTest, ClearKeepsTheArray) {
    List list;
    // Eleven items, one more than the first ten slots, so that the kept capacity of 20 differs
    // from what a new list would get.
    fill(list, "abcabcabcab");
    ASSERT_EQ(20, list.getCapacity());
    list.clear();
    EXPECT_EQ(0, list.getCount());
    EXPECT_EQ(20, list.getCapacity());
    EXPECT_FALSE(list.iterator().hasNext());
    testsupport::FailingAlloc count;
    list.add(&c);
    EXPECT_EQ(0, count.allocations());
    EXPECT_EQ("c", contents(list));
    // Cleared slots read as null through a copy.
    List copy(list);
    // A copy takes over the capacity of 20, not just room for the one item in use.
    EXPECT_EQ(20, copy.getCapacity());
    EXPECT_EQ(1, copy.getCount());
}

TEST_F(ListTest, CopyHasItsOwnArray) {
    List list;
    fill(list, "abc");
    List copy(list);
    EXPECT_EQ(3, copy.getCount());
    EXPECT_EQ(10, copy.getCapacity());
    EXPECT_EQ("abc", contents(copy));
    // Changing both lists in different ways shows that neither write reaches the other; the item
    // pointers themselves are shared.
    list.remove(0);
    copy.add(&x);
    EXPECT_EQ("bc", contents(list));
    EXPECT_EQ("abcx", contents(copy));

    List empty;
    List emptyCopy(empty);
    EXPECT_EQ(0, emptyCopy.getCapacity());
    EXPECT_EQ(nullptr, emptyCopy.peek());
}

TEST_F(ListTest, FailedGrowthLeavesListUnchanged) {
    List list;
    {
        testsupport::FailingAlloc fail(1);
        list.add(&a);
        EXPECT_EQ(0, list.getCount());
        EXPECT_EQ(0, list.getCapacity());
    }
    // Fills all ten slots, so that both the add and the insert under the next guard need a larger
    // array.
    fill(list, "abcabcabca");
    {
        testsupport::FailingAlloc fail(1, true);
        list.add(&x);
        list.insert(0, &x);
        List copy(list);
        // A copy whose array is refused ends up empty with no capacity, and the source list keeps
        // its items.
        EXPECT_EQ(0, copy.getCount());
        EXPECT_EQ(0, copy.getCapacity());
    }
    EXPECT_EQ(10, list.getCount());
    EXPECT_EQ(10, list.getCapacity());
    EXPECT_EQ("abcabcabca", contents(list));
    // With the guard gone the same add succeeds, so an earlier refusal does not stop later growth.
    list.add(&x);
    EXPECT_EQ("abcabcabcax", contents(list));
}

}  // namespace
