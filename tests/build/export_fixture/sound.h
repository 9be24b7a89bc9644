/* A sound interface of two versions: every declaration marked, the
 * version script made from the markers. */
#ifndef FX_SOUND_H
#define FX_SOUND_H

#include "fixture_export.h"

#ifdef __cplusplus
extern "C" {
#endif

FX_EXPORT(FX_1) int fx_one(void);
FX_EXPORT(FX_1.1) int fx_newer(const char *text,
                               int count);

#ifdef __cplusplus
}

namespace fx {
FX_EXPORT(FX_1) int twice(int value);

class FX_EXPORT(FX_1.1) Counter {
public:
    Counter();
    virtual ~Counter();
    int next();

private:
    int value_;
};

// Its type and one member exported.
class FX_EXPORT(FX_1) Reader {
public:
    virtual ~Reader();
    FX_EXPORT(FX_1) int read() const;
    int hidden() const;
};
}  // namespace fx
#endif

#endif
