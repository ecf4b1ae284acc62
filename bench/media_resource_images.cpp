// Loads the sample data's pictures (examples/showcase/data/images/*.png, *.jpg) through the
// resource manager, and in the same run decodes the same files with plain
// libpng and libjpeg calls as a careful user of those libraries would: the
// file read into one reused byte buffer, the pixels decoded as blue, green,
// red, alpha bytes (what the device's A8R8G8B8 textures hold, so the same
// conversion work) straight into one reused picture buffer. The resource
// manager runs twice: into the software Direct3D device's textures, and into
// image data kept in plain memory, which leaves the device's texture making
// out and so shows the resource side's own overhead over the decoders
// (reading through the archive, frames, bookkeeping). The three are run
// round by round, interleaved (each round in another order), after one
// warm-up round each; prints the medians per round, the ratios and the load
// average.
#include <algorithm>
#include <chrono>
#include <cstdint>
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

// The whole file into `bytes`, reusing its memory.
bool readAll(const std::string& path, std::vector<unsigned char>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    bytes.resize(size > 0 ? static_cast<size_t>(size) : 0);
    const bool ok = size > 0 && std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    std::fclose(file);
    return ok;
}

struct MemoryReader {
    const unsigned char* data;
    size_t size;
    size_t at;
};

// The plain decoders' output: one picture buffer and its row pointers, grown
// when a larger picture comes and otherwise reused.
struct PlainPicture {
    std::vector<uint32_t> pixels;
    std::vector<unsigned char*> rows;

    unsigned char* place(size_t width, size_t height)
    {
        if (pixels.size() < width * height)
            pixels.resize(width * height);
        rows.resize(height);
        for (size_t y = 0; y < height; ++y)
            rows[y] = reinterpret_cast<unsigned char*>(pixels.data() + y * width);
        return reinterpret_cast<unsigned char*>(pixels.data());
    }
};

// Plain libpng: the picture as 8-bit blue, green, red, alpha rows.
size_t decodePlainPng(const std::vector<unsigned char>& bytes, PlainPicture& picture)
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
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t width = png_get_image_width(png, info);
    const size_t height = png_get_image_height(png, info);
    picture.place(width, height);
    png_read_image(png, picture.rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return width * height;
}

// Plain libjpeg(-turbo): scan lines of blue, green, red, alpha.
size_t decodePlainJpeg(const std::vector<unsigned char>& bytes, PlainPicture& picture)
{
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    picture.place(info.output_width, info.output_height);
    while (info.output_scanline < info.output_height)
        jpeg_read_scanlines(&info, picture.rows.data() + info.output_scanline, info.output_height - info.output_scanline);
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

// Seconds for one load of the whole section through the renderer (start
// and teardown of the renderer and the manager left out), then its unload;
// below zero when a picture did not load.
double loadRound(BenchRenderer* renderer, const std::string& sectionFile, const std::vector<std::string>& files)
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
    bool ok = true;
    auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < files.size() && ok; ++i) {
        Kb2::ResourceObject* object = manager->getResource("i" + std::to_string(i), "bench");
        if (!object || object->getStatus() != -1) {
            std::printf("%s did not load\n", files[i].c_str());
            ok = false;
        }
    }
    const double elapsed = ok ? seconds(start) : -1;
    manager->unloadSection("bench");
    Kb2::ResourceManagerWin32::destroyInstance();
    renderer->releaseBuffers();
    Kb2::Renderer::releaseInstance();
    return elapsed;
}

// Seconds for one round of the plain decoders over the files.
double plainRound(const std::vector<std::string>& files, std::vector<unsigned char>& bytes, PlainPicture& picture,
                  size_t& pixels)
{
    pixels = 0;
    auto start = std::chrono::steady_clock::now();
    for (const std::string& file : files) {
        if (!readAll(file, bytes))
            return -1;
        const bool png = file.size() > 4 && file.compare(file.size() - 4, 4, ".png") == 0;
        pixels += png ? decodePlainPng(bytes, picture) : decodePlainJpeg(bytes, picture);
    }
    return seconds(start);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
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
    std::vector<unsigned char> bytes;
    PlainPicture picture;
    size_t pixels = 0;
    // Phase 0: device textures, 1: memory images, 2: plain decoders.
    std::vector<double> times[3];
    auto runPhase = [&](int phase) -> double {
        if (phase == 0)
            return loadRound(new BenchRenderer(), sectionFile, files);
        if (phase == 1)
            return loadRound(new MemoryRenderer(), sectionFile, files);
        return plainRound(files, bytes, picture, pixels);
    };
    bool ok = true;
    for (int phase = 0; phase < 3 && ok; ++phase)
        ok = runPhase(phase) >= 0; // warm-up
    for (int round = 0; round < kRounds && ok; ++round) {
        for (int k = 0; k < 3 && ok; ++k) {
            const int phase = (round + k) % 3;
            const double t = runPhase(phase);
            ok = t >= 0;
            times[phase].push_back(t);
        }
    }
    std::remove(sectionFile.c_str());
    if (!ok)
        return 1;
    const double device = median(times[0]);
    const double engine = median(times[1]);
    const double plain = median(times[2]);
    double load[3] = {0, 0, 0};
    if (FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3)
            load[0] = 0;
        std::fclose(file);
    }

    std::printf("%zu pictures (%zu pixels), medians of %d interleaved rounds, load %.2f\n", files.size(), pixels,
                kRounds, load[0]);
    std::printf("resource manager, device textures : %8.2f ms per round\n", device * 1000.0);
    std::printf("resource manager, memory images   : %8.2f ms per round\n", engine * 1000.0);
    std::printf("plain libpng/libjpeg, reused buffer: %7.2f ms per round\n", plain * 1000.0);
    std::printf("ratio, memory images / plain      : %8.2f\n", plain > 0 ? engine / plain : 0.0);
    std::printf("ratio, device textures / plain    : %8.2f\n", plain > 0 ? device / plain : 0.0);
    return 0;
}
