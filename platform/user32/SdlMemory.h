// SDL's own memory. Blocks of 1 MB or more (a window's surface, a frame
// being converted) come from LargeBlock, so that they cost a page fault per
// 2 MB when first written instead of one per 4 KB page; everything else
// comes from the C heap as it would without this.
#pragma once

#include <cstddef>

class SdlMemory
{
public:
    // Hands SDL these functions; done once, before SDL is started. Blocks
    // SDL had before are still freed by the C heap.
    static void install();

    // Makes a zero-filled block of `bytes` ready on a thread of its own,
    // its pages already written, for SDL's next large block of that size or
    // smaller (a full-screen window's surface, or a smaller window's, which
    // gives the rest back): the page faults of a fresh block are then not
    // taken on the thread that draws. Nothing for a small block.
    // A block not ready yet when SDL asks is not waited for.
    static void prepareBlock(size_t bytes);
    // Gives back the block made ready when SDL did not take it.
    static void dropPreparedBlock();
    // Whether a block made ready waits to be taken (for tests).
    static bool preparedBlockReady();
};
