// The program's screenshot (KB2_SCREENSHOT): a 32-bit Windows bitmap, read
// back so that tests can check what was shown. A file that is missing or not
// such a bitmap reads as 0 x 0.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

class Screenshot {
public:
    explicit Screenshot(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        m_bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (m_bytes.size() < 54 || m_bytes[0] != 'B' || m_bytes[1] != 'M' || (read32(28) & 0xFFFF) != 32)
            return;
        m_offset = read32(10);
        m_width = static_cast<int32_t>(read32(18));
        const int32_t rows = static_cast<int32_t>(read32(22));
        m_bottomUp = rows > 0;
        m_height = std::abs(rows);
        if (m_offset + static_cast<size_t>(m_width) * m_height * 4 > m_bytes.size())
            m_width = m_height = 0;
    }

    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }

    struct Rgb {
        int r, g, b;
    };
    // The pixel as 0xRRGGBB, (0, 0) at the top left.
    uint32_t rgb(int32_t x, int32_t y) const
    {
        const int32_t row = m_bottomUp ? m_height - 1 - y : y;
        return read32(m_offset + (static_cast<size_t>(row) * m_width + x) * 4) & 0xFFFFFF;
    }
    Rgb at(int32_t x, int32_t y) const
    {
        const uint32_t c = rgb(x, y);
        return Rgb{static_cast<int>(c >> 16), static_cast<int>(c >> 8 & 0xFF), static_cast<int>(c & 0xFF)};
    }

    // Distinct colours on a coarse grid: a blank frame has one.
    size_t colourCount() const
    {
        std::set<uint32_t> colours;
        for (int32_t y = 0; y < m_height; y += 8)
            for (int32_t x = 0; x < m_width; x += 8)
                colours.insert(rgb(x, y));
        return colours.size();
    }
    // The pixels of exactly that colour in the rectangle [x0, x1) x [y0, y1).
    int count(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) const
    {
        int n = 0;
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x)
                n += rgb(x, y) == colour ? 1 : 0;
        return n;
    }

private:
    uint32_t read32(size_t i) const
    {
        uint32_t value = 0;
        for (int k = 3; k >= 0; --k)
            value = value << 8 | static_cast<unsigned char>(m_bytes[i + k]);
        return value;
    }

    std::string m_bytes;
    size_t m_offset = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    bool m_bottomUp = true;
};
