// Turns a picture into renderer-side image data, already cut into frames.
// The image resource picks a loader by file name (canLoad), hands it the
// picture's bytes (or, with none, the loader reads the named file from the
// disk), reads the header and then loads. The image data made stay listed,
// the loader holding a reference to each, until it drops them or goes away.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/BaseObject.h"
#include "engine/core/ClassRecords.h"
#include "engine/core/KbVector.h"
#include "engine/core/MemoryBuffer_t.h"
#include "engine/core/SmartPtr.h"
#include "engine/media/PictureDecoding.h"

namespace Kb2 {

class ImageData;

class iImageLoader : public BaseObject {
    KB2_CLASS_RECORD(iImageLoader)

public:
    enum Flags : int32_t {
        // The picture is a mask: its first channel becomes alpha over white.
        FLAG_MASK = 1,
        // Frames get a border repeating their edge where the texture is larger.
        FLAG_PADDING = 2,
    };

    iImageLoader();
    ~iImageLoader() override;
    iImageLoader(const iImageLoader&) = delete;
    iImageLoader& operator=(const iImageLoader&) = delete;

    virtual bool canLoad(const std::string& fileName) = 0;
    // The picture's size from its header.
    virtual bool readHeader(int32_t* width, int32_t* height) = 0;
    // Decodes the picture and makes one image data per frame (grid of
    // frameCount frames in columnCount columns) through the renderer. True
    // when every frame was made.
    virtual bool load();
    virtual bool checkSignature(const std::string& fileName) = 0;

    // The picture: bytes (not copied; they must outlive the loader's use, or
    // null and 0 to read the file), the flags word and the file name. Frame
    // and column counts go back to 1.
    void setSource(const uint8_t* bytes, uint32_t size, int32_t flags, const std::string& fileName);
    void setFrames(int32_t frameCount, int32_t columnCount);
    // Releases the image data made.
    void dropImageData();
    // Forgets the picture's bytes (those given, and a file's it read).
    void releaseSource();
    // The image data made, in frame order (the loader keeps its references).
    KbVector<ImageData*> getImageData() const;
    // Why the loader could not read the named file itself (no bytes were
    // given): what stands there instead of a file ("it is a named pipe, not
    // a file"), or the system's reason the open failed ("Permission
    // denied"). Empty when it read the file, when the file opened but held
    // nothing, and when it was given bytes; cleared with the source.
    const std::string& unreadReason() const { return m_unreadReason; }
    // The reason says that what stands there is not a file.
    bool unreadNotAFile() const { return m_unreadNotAFile; }

protected:
    // The whole picture in pixels.
    virtual bool decode(const uint8_t* bytes, std::size_t size, DecodedPicture& out) = 0;
    // The bytes to work on: those given, or the file's read from the disk.
    bool sourceBytes(const uint8_t*& bytes, std::size_t& size);
    // With a texture larger than the picture, the column right of it and the
    // row below it repeat the picture's edge (the image data is locked).
    static void repeatEdges(ImageData& image, int32_t width, int32_t height);

    const uint8_t* bytes;
    uint32_t byteCount;
    int32_t flags;
    std::string fileName;
    int32_t frameCount;
    int32_t columnCount;
    KbVector<SmartPtr<ImageData>> imageData;

private:
    SmartPtr<MemoryBuffer_t<unsigned char>> m_fileBytes;
    bool m_fileRead;
    std::string m_unreadReason;
    bool m_unreadNotAFile;
};

} // namespace Kb2
