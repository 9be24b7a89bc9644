/*
 * Gives sound.h's functions and classes minimal bodies; Reader::read gets its 3 through hidden,
 * the member without a marker of its own.
 */
#include "sound.h"

extern "C" int fx_one(void) { return 1; }
extern "C" int fx_newer(const char *, int count) { return count; }
int fx::twice(int value) { return 2 * value; }
fx::Counter::Counter() : value_(0) {}
fx::Counter::~Counter() {}
int fx::Counter::next() { return ++value_; }
fx::Reader::~Reader() {}
int fx::Reader::read() const { return hidden(); }
int fx::Reader::hidden() const { return 3; }
