/*
 * Keeps one picture loading on a worker thread until the splash claims it. decodeAhead replaces
 * any earlier loading, takeDecodedAhead hands the finished resource over only for the same file,
 * and dropDecodedAhead discards it. Each path joins the thread before the slot is reset.
 */
#include "game/hub/SplashPicture.h"

#include "engine/core/FileArchive.h"
#include "engine/media/Renderer.h"
#include "engine/media/ResourceImage.h"

SplashPicture::Decoding& SplashPicture::ahead()
{
    static Decoding decoding;
    return decoding;
}

void SplashPicture::decodeAhead(const std::string& file)
{
    dropDecodedAhead();
    if (file.empty() || Kb2::FileArchive::getDefaultFlags() != 0 || !Kb2::Renderer::getInstance())
        return;
    Decoding& decoding = ahead();
    decoding.file = file;
    decoding.resource = new Kb2::ResourceImage(file, std::string(), 1);
    Kb2::ResourceImage* resource = decoding.resource.get();
    // The thread holds only a raw pointer; the slot's SmartPtr keeps the resource alive until the
    // join.
    decoding.thread = std::thread([resource] { resource->load(); });
}

Kb2::SmartPtr<Kb2::ResourceImage> SplashPicture::takeDecodedAhead(const std::string& file)
{
    Decoding& decoding = ahead();
    if (!decoding.thread.joinable() || decoding.file != file)
        return Kb2::SmartPtr<Kb2::ResourceImage>();
    decoding.thread.join();
    Kb2::SmartPtr<Kb2::ResourceImage> resource = decoding.resource;
    // Joined first, because assigning over a joinable std::thread calls std::terminate.
    decoding = Decoding();
    return resource;
}

void SplashPicture::dropDecodedAhead()
{
    Decoding& decoding = ahead();
    if (decoding.thread.joinable())
        decoding.thread.join();
    decoding = Decoding();
}
