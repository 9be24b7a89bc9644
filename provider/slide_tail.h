// Moving the tail of a text inside its own buffer: the cache reader drops a
// consumed field from the front of a line with it.
#ifndef GM_PROVIDER_SLIDE_TAIL_H
#define GM_PROVIDER_SLIDE_TAIL_H

// Moves the text from position pos on, terminator included, by shift bytes:
// right when shift > 0 (the bytes left behind keep their content; the caller
// provides the room), left when shift < 0 (overwriting the bytes in front of
// pos), not at all when shift is 0.
void gm_slide_tail(char *text, unsigned pos, long shift);

#endif
