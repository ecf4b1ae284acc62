// Loads the sample data's pictures (examples/showcase/data/images/*.png, *.jpg) through the
// resource manager, and in the same run decodes the same files with plain
// libpng and libjpeg calls into memory. The resource manager runs twice:
// into the software Direct3D device's textures, and into image data kept in
// plain memory, which leaves the device's texture making out and so shows
// the resource side's own overhead over the decoders (reading, conversion to
// A8R8G8B8, frames, bookkeeping). Prints the times per round and the ratios.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "engine/app/AppTypeRegistrations.h"
#include "engine/core/FileArchive.h"
#include "engine/core/SmartPtr.h"
#include "engine/media/RendererD3D.h"
#include "engine/media/ResourceManagerWin32.h"
#include "engine/media/ResourceSection.h"
#include "tests/support/MemoryImageData.h"

namespace {

const int kRounds = 20;

class BenchRenderer : public Kb2::RendererD3D {
protected:
    HWND windowHandle() const override { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0xBE1D)); }
    void windowClientSize(int32_t& width, int32_t& height) const override
    {
        width = 640;
        height = 480;
    }
};

std::vector<unsigned char> readAll(const std::string& path)
{
    std::vector<unsigned char> bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return bytes;
    unsigned char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(file);
    return bytes;
}

struct MemoryReader {
    const unsigned char* data;
    size_t size;
    size_t at;
};

// Plain libpng: the whole picture as 8-bit RGBA rows.
size_t decodePlainPng(const std::vector<unsigned char>& bytes)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    MemoryReader reader{bytes.data(), bytes.size(), 0};
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return 0;
    }
    png_set_read_fn(png, &reader, [](png_structp p, png_bytep out, png_size_t n) {
        MemoryReader* r = static_cast<MemoryReader*>(png_get_io_ptr(p));
        if (n > r->size - r->at)
            png_error(p, "short");
        std::memcpy(out, r->data + r->at, n);
        r->at += n;
    });
    png_read_png(png, info, PNG_TRANSFORM_EXPAND | PNG_TRANSFORM_STRIP_16, nullptr);
    size_t pixels = static_cast<size_t>(png_get_image_width(png, info)) * png_get_image_height(png, info);
    png_destroy_read_struct(&png, &info, nullptr);
    return pixels;
}

// Plain libjpeg: scan lines of RGB.
size_t decodePlainJpeg(const std::vector<unsigned char>& bytes)
{
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    std::vector<JSAMPLE> row(static_cast<size_t>(info.output_width) * info.output_components);
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&info, rows, 1);
    }
    size_t pixels = static_cast<size_t>(info.output_width) * info.output_height;
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return pixels;
}

// Makes its image data in plain memory, leaving the device out.
class MemoryRenderer : public BenchRenderer {
public:
    Kb2::ImageData* createImage(int width, int height) override
    {
        return new MediaTest::MemoryImageData(width, height, width, height);
    }
};

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

// Seconds for kRounds loads and unloads of the section through the renderer.
double loadRounds(BenchRenderer* renderer, const std::string& sectionFile, const std::vector<std::string>& files)
{
    Kb2::Renderer::setInstance(renderer);
    if (renderer->initialize() != 0) {
        std::printf("the renderer did not start\n");
        Kb2::Renderer::releaseInstance();
        return -1;
    }
    Kb2::ResourceManager* manager = Kb2::ResourceManagerWin32::createInstance();
    manager->addSectionFile(sectionFile);
    manager->loadSectionFiles();
    manager->setActive(true);
    double elapsed = -1;
    auto start = std::chrono::steady_clock::now();
    bool ok = true;
    for (int round = 0; round < kRounds && ok; ++round) {
        for (size_t i = 0; i < files.size() && ok; ++i) {
            Kb2::ResourceObject* object = manager->getResource("i" + std::to_string(i), "bench");
            if (!object || object->getStatus() != -1) {
                std::printf("%s did not load\n", files[i].c_str());
                ok = false;
            }
        }
        manager->unloadSection("bench");
    }
    if (ok)
        elapsed = seconds(start);
    Kb2::ResourceManagerWin32::destroyInstance();
    renderer->releaseBuffers();
    Kb2::Renderer::releaseInstance();
    return elapsed;
}

int main()
{
    // The image resources are made by the object factory.
    Kb2::registerEngineTypes();
    std::string data = std::string(KB2_SOURCE_DIR) + "/examples/showcase/data";
    std::filesystem::current_path(data);
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator("images")) {
        std::string name = entry.path().generic_string();
        std::string extension = entry.path().extension().string();
        if (extension == ".png" || extension == ".jpg")
            files.push_back(name);
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::printf("no pictures in %s/images\n", data.c_str());
        return 1;
    }

    // The section the bench loads: one image resource per picture.
    std::string sections = "<root><Vector id=\"Sections\"><Section name=\"bench\">";
    for (size_t i = 0; i < files.size(); ++i)
        sections += "<Image id=\"i" + std::to_string(i) + "\" file=\"" + files[i] + "\"/>";
    sections += "</Section></Vector></root>";
    std::string sectionFile = (std::filesystem::temp_directory_path() / "kb2-bench-sections.xml").string();
    {
        FILE* file = std::fopen(sectionFile.c_str(), "wb");
        std::fwrite(sections.data(), 1, sections.size(), file);
        std::fclose(file);
    }

    Kb2::FileArchive::setDefaultFlags(0);
    double device = loadRounds(new BenchRenderer(), sectionFile, files);
    double engine = loadRounds(new MemoryRenderer(), sectionFile, files);
    if (device < 0 || engine < 0)
        return 1;

    size_t pixels = 0;
    auto start = std::chrono::steady_clock::now();
    start = std::chrono::steady_clock::now();
    for (int round = 0; round < kRounds; ++round) {
        for (const std::string& file : files) {
            std::vector<unsigned char> bytes = readAll(file);
            pixels += file.size() > 4 && file.compare(file.size() - 4, 4, ".png") == 0 ? decodePlainPng(bytes)
                                                                                        : decodePlainJpeg(bytes);
        }
    }
    double plain = seconds(start);

    std::remove(sectionFile.c_str());

    std::printf("%zu pictures (%zu pixels) x %d rounds\n", files.size(), pixels / kRounds, kRounds);
    std::printf("resource manager, device textures : %8.2f ms per round\n", device * 1000.0 / kRounds);
    std::printf("resource manager, memory images   : %8.2f ms per round\n", engine * 1000.0 / kRounds);
    std::printf("plain libpng/libjpeg              : %8.2f ms per round\n", plain * 1000.0 / kRounds);
    std::printf("ratio, memory images / plain      : %8.2f\n", plain > 0 ? engine / plain : 0.0);
    std::printf("ratio, device textures / plain    : %8.2f\n", plain > 0 ? device / plain : 0.0);
    return 0;
}
