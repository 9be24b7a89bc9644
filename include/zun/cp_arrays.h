/* Adapters of the functions in cp.h that take arrays of
 * texts, so that arrays of const char * may be passed too.  Made from
 * those declarations by cmake/zun_exports.py; a test holds it current.
 */
#ifndef ZUN_CP_ARRAYS_H
#define ZUN_CP_ARRAYS_H

#ifdef __cplusplus

/* Overloads for const arrays.  Templates, so that a call with nullptr
 * still picks the plain function. */
template <typename = void>
inline int cp_OpenConnectionWithProperties(const char *const *properties, int count) {
    return cp_OpenConnectionWithProperties(const_cast<char *const *>(properties), count);
}
template <typename = void>
inline int cp_SetAttributeValues(const char *const *values, int count, const char *id) {
    return cp_SetAttributeValues(const_cast<char *const *>(values), count, id);
}
template <typename = void>
inline int cp_SendEventData(const char *const *values, int count, const void *handle) {
    return cp_SendEventData(const_cast<char *const *>(values), count, handle);
}
template <typename = void>
inline int cp_SendSubnodeEventData(const char *const *values, int count, const void *handle,
                                   const char *subnode) {
    return cp_SendSubnodeEventData(const_cast<char *const *>(values), count, handle, subnode);
}
template <typename = void>
inline int cp_SendTaskRCWithOutput(int returnCode, const char *id, const char *const *instances,
                                   int instanceCount, const char *const *outputs, int outputCount) {
    return cp_SendTaskRCWithOutput(returnCode, id, const_cast<char *const *>(instances),
                                   instanceCount, const_cast<char *const *>(outputs), outputCount);
}

#else

/* C has no implicit conversion from const char ** to char *const *.  A call
 * with as many arguments as the function has parameters converts its text
 * arrays: from C11 on only text arrays (or a null pointer) get through, in
 * C99 they are converted as given.  A call with more (commas inside an
 * argument, as in a compound literal) goes to the function as written.
 * At most 64 macro arguments. */
#if defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define CP_TEXTS_(texts)                                                   \
    _Generic((texts), const char **: (char *const *)(texts),              \
             const char *const *: (char *const *)(texts), default: (texts))
#else
#define CP_TEXTS_(texts) ((char *const *)(texts))
#endif
#define CP_CAT_(a, b) CP_CAT2_(a, b)
#define CP_CAT2_(a, b) a##b
#define CP_SECOND_(...) CP_SECOND2_(__VA_ARGS__)
#define CP_SECOND2_(a, b, ...) b
#define CP_ARGC_(...) CP_ARGC2_(__VA_ARGS__, 64, 63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, \
    51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, \
    28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, \
    3, 2, 1, ~)
#define CP_ARGC2_(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, \
    a19, a20, a21, a22, a23, a24, a25, a26, a27, a28, a29, a30, a31, a32, a33, a34, a35, a36, a37, \
    a38, a39, a40, a41, a42, a43, a44, a45, a46, a47, a48, a49, a50, a51, a52, a53, a54, a55, a56, \
    a57, a58, a59, a60, a61, a62, a63, a64, n, ...) n
/* The converting call when the count fits, else the plain one. */
#define CP_FIT_(arity, ...) \
    CP_SECOND_(CP_CAT_(CP_FIT_##arity##_, CP_ARGC_(__VA_ARGS__)), CP_PLAIN_, ~)
#define CP_FIT_2_2 ~, CP_CONVERT_
#define CP_FIT_3_3 ~, CP_CONVERT_
#define CP_FIT_4_4 ~, CP_CONVERT_
#define CP_FIT_6_6 ~, CP_CONVERT_
#define CP_PLAIN_(function, convert, ...) (function)(__VA_ARGS__)
#define CP_CONVERT_(function, convert, ...) convert(__VA_ARGS__)
#define cp_OpenConnectionWithProperties(...) \
    CP_FIT_(2, __VA_ARGS__)(cp_OpenConnectionWithProperties, \
        CP_CONVERT_cp_OpenConnectionWithProperties_, __VA_ARGS__)
#define CP_CONVERT_cp_OpenConnectionWithProperties_(properties, count) \
    (cp_OpenConnectionWithProperties)(CP_TEXTS_(properties), (count))
#define cp_SetAttributeValues(...) \
    CP_FIT_(3, __VA_ARGS__)(cp_SetAttributeValues, CP_CONVERT_cp_SetAttributeValues_, __VA_ARGS__)
#define CP_CONVERT_cp_SetAttributeValues_(values, count, id) \
    (cp_SetAttributeValues)(CP_TEXTS_(values), (count), (id))
#define cp_SendEventData(...) \
    CP_FIT_(3, __VA_ARGS__)(cp_SendEventData, CP_CONVERT_cp_SendEventData_, __VA_ARGS__)
#define CP_CONVERT_cp_SendEventData_(values, count, handle) \
    (cp_SendEventData)(CP_TEXTS_(values), (count), (handle))
#define cp_SendSubnodeEventData(...) \
    CP_FIT_(4, __VA_ARGS__)(cp_SendSubnodeEventData, CP_CONVERT_cp_SendSubnodeEventData_, \
        __VA_ARGS__)
#define CP_CONVERT_cp_SendSubnodeEventData_(values, count, handle, subnode) \
    (cp_SendSubnodeEventData)(CP_TEXTS_(values), (count), (handle), (subnode))
#define cp_SendTaskRCWithOutput(...) \
    CP_FIT_(6, __VA_ARGS__)(cp_SendTaskRCWithOutput, CP_CONVERT_cp_SendTaskRCWithOutput_, \
        __VA_ARGS__)
#define CP_CONVERT_cp_SendTaskRCWithOutput_(returnCode, id, instances, instanceCount, outputs, \
    outputCount) \
    (cp_SendTaskRCWithOutput)((returnCode), (id), CP_TEXTS_(instances), (instanceCount), \
        CP_TEXTS_(outputs), (outputCount))

#endif

#endif
