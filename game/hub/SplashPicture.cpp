#include "game/hub/SplashPicture.h"

#include <cstdio>
#include <utility>

#include "engine/core/FileArchive.h"
#include "engine/core/Paths.h"
#include "engine/media/Graphics.h"
#include "engine/media/Renderer.h"
#include "engine/media/ResourceImage.h"

SplashPicture::SplashPicture(Decoding& decoding)
    : Kb2::Sprite(0.0f, 0.0f, static_cast<float>(decoding.width), static_cast<float>(decoding.height)),
      m_work(std::move(decoding)), m_decoding(true), m_loaded(false), m_width(m_work.width),
      m_height(m_work.height)
{
}

SplashPicture::~SplashPicture()
{
    if (m_work.thread.joinable())
        m_work.thread.join();
}

SplashPicture::Decoding& SplashPicture::ahead()
{
    static Decoding decoding;
    return decoding;
}

bool SplashPicture::start(const std::string& file, Decoding& decoding)
{
    // The picture is decoded straight into a texture of the renderer, from
    // the file on disk.
    if (file.empty() || Kb2::FileArchive::getDefaultFlags() != 0 || !Kb2::Renderer::getInstance())
        return false;
    if (!headerSize(file, decoding.width, decoding.height))
        return false;
    decoding.file = file;
    decoding.resource = new Kb2::ResourceImage(file, std::string(), 1);
    Kb2::ResourceImage* resource = decoding.resource.get();
    decoding.thread = std::thread([resource] { resource->load(); });
    return true;
}

SplashPicture* SplashPicture::create(const std::string& file)
{
    Decoding& early = ahead();
    if (early.thread.joinable() && early.file == file)
        return new SplashPicture(early);
    Decoding decoding;
    if (!start(file, decoding))
        return nullptr;
    return new SplashPicture(decoding);
}

void SplashPicture::decodeAhead(const std::string& file)
{
    dropDecodedAhead();
    start(file, ahead());
}

void SplashPicture::dropDecodedAhead()
{
    Decoding& early = ahead();
    if (early.thread.joinable())
        early.thread.join();
    early = Decoding();
}

bool SplashPicture::headerSize(const std::string& file, int32_t& width, int32_t& height)
{
    std::FILE* stream = Kb2::openFile(file, "rb");
    if (!stream)
        return false;
    // The signature, then the first chunk, which must be the header: its
    // length and type, the width and the height (big-endian).
    unsigned char bytes[24];
    const bool read = std::fread(bytes, 1, sizeof(bytes), stream) == sizeof(bytes);
    std::fclose(stream);
    static const unsigned char kStart[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    if (!read)
        return false;
    for (std::size_t i = 0; i < sizeof(kStart); ++i) {
        if (bytes[i] != kStart[i])
            return false;
    }
    auto number = [&bytes](int at) {
        return (static_cast<uint32_t>(bytes[at]) << 24) | (static_cast<uint32_t>(bytes[at + 1]) << 16) |
               (static_cast<uint32_t>(bytes[at + 2]) << 8) | static_cast<uint32_t>(bytes[at + 3]);
    };
    const uint32_t w = number(16);
    const uint32_t h = number(20);
    const uint32_t most = static_cast<uint32_t>(Kb2::ResourceImage::MAX_IMAGE_DATA_SIDE);
    if (w == 0 || h == 0 || w > most || h > most)
        return false;
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    return true;
}

bool SplashPicture::finishDecoding()
{
    if (m_decoding) {
        m_decoding = false;
        if (m_work.thread.joinable())
            m_work.thread.join();
        if (m_work.resource && m_work.resource->getStatus() == -1) {
            Kb2::SmartPtr<Kb2::Image> picture = m_work.resource->firstImage();
            if (picture) {
                setImage(picture.get());
                m_loaded = true;
            }
        }
    }
    return m_loaded;
}

void SplashPicture::render(Kb2::Graphics& graphics)
{
    if (m_decoding) {
        graphics.copyFrom(*this);
        if (graphics.currentColor().a == 0.0f) {
            graphics.spare = true;
            return;
        }
        finishDecoding();
    }
    Kb2::Sprite::render(graphics);
}
