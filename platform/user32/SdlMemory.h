// SDL's own memory. Blocks of 2 MB or more (a window's surface, a frame
// being converted) come from LargeBlock, so that they cost a page fault per
// 2 MB when first written instead of one per 4 KB page; everything else
// comes from the C heap as it would without this.
#pragma once

class SdlMemory
{
public:
    // Hands SDL these functions; done once, before SDL is started. Blocks
    // SDL had before are still freed by the C heap.
    static void install();
};
