// SPDX-License-Identifier: MIT
#include "image_files.h"

// Turns the bytes of a BMP into RGBA pixels and those of a PCX into palette indices, whose colours
// are never looked up. Both decoders go the same way: header fields are read low byte first,
// format and size are refused with a message if unsuitable, and the pixels are unpacked last.
// `out` is written only after the last refusal, so a failed call leaves the caller's picture as it
// was.
static std::uint32_t u16_at(const std::uint8_t *p)
{
    return (std::uint32_t)p[0] | (std::uint32_t)p[1] << 8;
}

static std::uint32_t u32_at(const std::uint8_t *p)
{
    return u16_at(p) | u16_at(p + 2) << 16;
}

static constexpr std::size_t BMP_FILE_HEADER = 14;
static constexpr std::size_t BMP_INFO_HEADER = 40;  // the smallest header that has every field read here

std::string decode_bmp(const std::uint8_t *data, std::size_t size, Picture &out)
{
    if (size < BMP_FILE_HEADER + BMP_INFO_HEADER || data[0] != 'B' || data[1] != 'M')
        return "is not a BMP picture";
    const std::uint32_t pixels_at = u32_at(data + 10);
    const std::uint32_t header = u32_at(data + 14);
    const std::int32_t w = (std::int32_t)u32_at(data + 18);
    const std::int32_t signed_h = (std::int32_t)u32_at(data + 22);
    const std::uint32_t bits = u16_at(data + 28);
    const std::uint32_t compression = u32_at(data + 30);
    if (header < BMP_INFO_HEADER || u16_at(data + 26) != 1)
        return "is not a BMP picture";
    if ((bits != 24 && bits != 32) || compression != 0)
        return "is not an uncompressed BMP of 24 or 32 bits a pixel";
    const bool top_first = signed_h < 0;
    // Negated in 64 bits, since the lowest 32-bit height has no positive counterpart in 32.
    const long long h = top_first ? -(long long)signed_h : signed_h;
    if (w < 1 || h < 1 || w > MAX_IMAGE_SIDE || h > MAX_IMAGE_SIDE)
        return "has a picture size out of range";
    const std::size_t bytes_per_pixel = bits / 8;
    // Rounded up to a multiple of four: 5 pixels of 24 bits are 15 bytes, stored as 16.
    const std::size_t stride = ((std::size_t)w * bytes_per_pixel + 3u) / 4u * 4u;
    // The first test keeps the subtraction from wrapping; dividing avoids a product that could
    // overflow. The last row needs its padding too.
    if (pixels_at > size || (size - pixels_at) / stride < (std::size_t)h)
        return "is cut short";

    out = make_picture(w, (int)h, Colour{0, 0, 0});
    for (int y = 0; y < (int)h; ++y) {
        // With 3 rows stored bottom first, y = 0 reads row 2.
        const int row = top_first ? y : (int)h - 1 - y;
        const std::uint8_t *src = data + pixels_at + (std::size_t)row * stride;
        for (int x = 0; x < w; ++x, src += bytes_per_pixel)
            put_pixel(out, x, y, Colour{src[2], src[1], src[0]});
    }
    return "";
}

static constexpr std::size_t PCX_HEADER = 128;

std::string decode_pcx(const std::uint8_t *data, std::size_t size, IndexedImage &out)
{
    if (size < PCX_HEADER || data[0] != 0x0a || data[2] != 1)
        return "is not a run-length encoded PCX picture";
    if (data[3] != 8 || data[65] != 1)
        return "is not an 8-bit PCX of one plane";
    const std::uint32_t x_min = u16_at(data + 4), y_min = u16_at(data + 6);
    const std::uint32_t x_max = u16_at(data + 8), y_max = u16_at(data + 10);
    const std::uint32_t line_bytes = u16_at(data + 66);
    if (x_max < x_min || y_max < y_min)
        return "has a picture size out of range";
    // Corners are inclusive, hence the + 1; the order test above keeps the unsigned differences
    // from wrapping.
    const std::uint32_t w = x_max - x_min + 1, h = y_max - y_min + 1;
    if (w > (std::uint32_t)MAX_IMAGE_SIDE || h > (std::uint32_t)MAX_IMAGE_SIDE || line_bytes < w)
        return "has a picture size out of range";

    // The scan lines, padded to line_bytes each, as one run-length stream:
    // a byte of the top two bits set repeats the next byte (its low six
    // bits) times; any other byte stands for itself.
    std::vector<std::uint8_t> lines((std::size_t)line_bytes * h);
    std::size_t at = PCX_HEADER;
    std::size_t filled = 0;
    while (filled < lines.size()) {
        if (at >= size)
            return "is cut short";
        std::uint8_t value = data[at++];
        std::size_t count = 1;
        // 0xc5 0x07 gives five 7s. A count of 0 writes nothing but still uses two bytes, so the
        // loop ends on any input.
        if ((value & 0xc0) == 0xc0) {
            count = value & 0x3fu;
            if (at >= size)
                return "is cut short";
            value = data[at++];
        }
        // A run may cross from one line into the next; what exceeds the last line is dropped.
        for (std::size_t i = 0; i < count && filled < lines.size(); ++i)
            lines[filled++] = value;
    }

    out.w = (int)w;
    out.h = (int)h;
    out.index.resize((std::size_t)w * h);
    // Drops each line's padding: with w = 5 and line_bytes = 6, the second row starts at lines[6]
    // and goes to index[5].
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            out.index[(std::size_t)y * w + x] = lines[(std::size_t)y * line_bytes + x];
    return "";
}
