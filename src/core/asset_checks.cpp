// SPDX-License-Identifier: MIT
#include "core/asset_checks.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/file_reading.h"

// Every text the game draws is made of these characters.
static const char DRAWN_CHARACTERS[] = " +:0123456789abcdefghijklmnopqrstuvwxyzAEIRSTX";

// The tallest glyph that still leaves room on the 480-line screen.
constexpr int MAX_GLYPH_HEIGHT = 480;

constexpr std::uint32_t BMP_OS2_HEADER = 12;
constexpr std::uint32_t BMP_WINDOWS_HEADER = 40;
constexpr std::uint32_t BMP_RLE8 = 1;
constexpr std::uint32_t BMP_RLE4 = 2;
constexpr std::uint32_t BMP_BITFIELDS = 3;
constexpr int PCX_HEADER = 128;
constexpr int WAV_PCM = 1;

static std::string format(const char *fmt, long a, long b = 0)
{
    char text[160];
    std::snprintf(text, sizeof text, fmt, a, b);
    return text;
}

static unsigned le16(const unsigned char *p)
{
    return (unsigned)p[0] | (unsigned)p[1] << 8;
}

static std::uint32_t le32(const unsigned char *p)
{
    return (std::uint32_t)p[0] | (std::uint32_t)p[1] << 8 | (std::uint32_t)p[2] << 16 |
           (std::uint32_t)p[3] << 24;
}

// Larger than any asset the checks let through (an image of the largest
// side at 32 bits a pixel), so nothing larger is worth reading.
constexpr std::uint64_t MAX_ASSET_BYTES = 512u << 20;

namespace {

// One asset file opened for checking; closed with the object.
struct CheckedFile {
    FILE *f = nullptr;
    long size = 0;
    std::string problem;   // set when it could not be opened or measured

    // Opened without blocking and checked to be a regular file before
    // anything reads it: a FIFO in place of an asset would otherwise hold
    // start-up, and the grabbed keyboard with it, for ever.
    explicit CheckedFile(const char *path)
    {
        int fd;
        std::uint64_t bytes;
        problem = open_regular_file(path, MAX_ASSET_BYTES, "one of the game's files", fd, bytes);
        if (!problem.empty())
            return;
        f = fdopen(fd, "rb");
        if (!f) {
            problem = with_errno("cannot be opened", errno);
            close(fd);
            return;
        }
        size = (long)bytes;
    }
    ~CheckedFile()
    {
        if (f)
            std::fclose(f);
    }
    CheckedFile(const CheckedFile &) = delete;
    CheckedFile &operator=(const CheckedFile &) = delete;

    bool read_at(long offset, unsigned char *buf, long n)
    {
        if (offset < 0 || n < 0 || offset > size || n > size - offset)
            return false;
        return std::fseek(f, offset, SEEK_SET) == 0 && std::fread(buf, 1, (size_t)n, f) == (size_t)n;
    }
    // Bytes left after the current read position.
    long left() { return size - std::ftell(f); }
};

struct BmpHeader {
    std::uint32_t header_size;
    long width, height;
    unsigned bits;
    std::uint32_t compression;
    long data_offset;
};

}  // namespace

static const char CUT_SHORT[] = "is cut short";
static const char EMPTY[] = "is empty";

// --- BMP -------------------------------------------------------------------

static std::string read_bmp_header(CheckedFile &file, BmpHeader &h)
{
    unsigned char b[14 + BMP_WINDOWS_HEADER];
    if (file.size == 0)
        return EMPTY;
    if (!file.read_at(0, b, 2) || b[0] != 'B' || b[1] != 'M')
        return "is not a BMP image";
    if (!file.read_at(0, b, 18))
        return CUT_SHORT;
    h.data_offset = (long)le32(b + 10);
    h.header_size = le32(b + 14);
    if (h.header_size != BMP_OS2_HEADER && h.header_size != BMP_WINDOWS_HEADER)
        return format("is a BMP of a kind the library cannot read (a %ld-byte header)", (long)h.header_size);
    if (!file.read_at(0, b, 14 + (long)h.header_size))
        return CUT_SHORT;
    if (h.header_size == BMP_OS2_HEADER) {
        h.width = (long)le16(b + 18);
        h.height = (long)le16(b + 20);
        h.bits = le16(b + 24);
        h.compression = 0;
    } else {
        h.width = (long)(std::int32_t)le32(b + 18);
        h.height = (long)(std::int32_t)le32(b + 22);
        h.bits = le16(b + 28);
        h.compression = le32(b + 30);
    }
    return "";
}

static std::string bmp_shape_problem(const BmpHeader &h)
{
    if (h.width < 1 || h.width > MAX_IMAGE_SIDE)
        return format("has an unusable width of %ld pixels", h.width);
    if (h.height < 0)
        return "is stored top-down, which the library cannot read";
    if (h.height < 1 || h.height > MAX_IMAGE_SIDE)
        return format("has an unusable height of %ld pixels", h.height);
    if (h.bits != 1 && h.bits != 4 && h.bits != 8 && h.bits != 16 && h.bits != 24 && h.bits != 32)
        return format("has an unsupported depth of %ld bits per pixel", (long)h.bits);
    const bool fits = h.compression == 0 || (h.compression == BMP_RLE8 && h.bits == 8) ||
                      (h.compression == BMP_RLE4 && h.bits == 4) ||
                      (h.compression == BMP_BITFIELDS && (h.bits == 16 || h.bits == 32));
    if (!fits)
        return format("uses a compression (%ld) the library cannot read at %ld bits per pixel",
                      (long)h.compression, (long)h.bits);
    if (h.data_offset < 14 + (long)h.header_size)
        return "has its pixel data inside its header";
    return "";
}

// Walks the run-length stream the way a decoder fills the bitmap, refusing
// runs that leave it: the stream is the part of a BMP that writes, not reads.
static std::string bmp_rle_problem(CheckedFile &file, const BmpHeader &h)
{
    const bool four_bit = h.compression == BMP_RLE4;
    long x = 0, y = 0;
    if (std::fseek(file.f, h.data_offset, SEEK_SET) != 0)
        return CUT_SHORT;
    for (;;) {
        const int count = std::getc(file.f);
        const int value = std::getc(file.f);
        if (count == EOF || value == EOF)
            return CUT_SHORT;
        if (count > 0) {
            if (y >= h.height || x + count > h.width)
                return "has run-length data outside the picture";
            x += count;
            continue;
        }
        if (value == 0) {          // end of line
            x = 0;
            if (++y > h.height)
                return "has run-length data outside the picture";
        } else if (value == 1) {   // end of picture
            return "";
        } else if (value == 2) {   // move
            const int dx = std::getc(file.f);
            const int dy = std::getc(file.f);
            if (dx == EOF || dy == EOF)
                return CUT_SHORT;
            x += dx;
            y += dy;
            if (x > h.width || y > h.height)
                return "has run-length data outside the picture";
        } else {                   // literal pixels, padded to a whole word
            if (y >= h.height || x + value > h.width)
                return "has run-length data outside the picture";
            x += value;
            long bytes = four_bit ? (value + 1) / 2 : value;
            bytes += bytes & 1;
            if (bytes > file.left() || std::fseek(file.f, bytes, SEEK_CUR) != 0)
                return CUT_SHORT;
        }
    }
}

std::string bmp_file_problem(const char *path)
{
    CheckedFile file(path);
    if (!file.problem.empty())
        return file.problem;
    BmpHeader h{};
    std::string problem = read_bmp_header(file, h);
    if (problem.empty())
        problem = bmp_shape_problem(h);
    if (!problem.empty())
        return problem;
    if (h.compression == BMP_RLE8 || h.compression == BMP_RLE4)
        return bmp_rle_problem(file, h);
    const long stride = (h.width * (long)h.bits + 31) / 32 * 4;
    if (h.data_offset > file.size || stride * h.height > file.size - h.data_offset)
        return CUT_SHORT;
    return "";
}

// --- PCX -------------------------------------------------------------------

// A PCX as far as the font check reads it: its shape and, when it is
// paletted, its pixels.
struct PcxPicture {
    long width = 0, height = 0;
    unsigned planes = 0;
    std::vector<unsigned char> pixels;   // width * height; one plane only
};

// Decodes row by row as the library does: a run may overrun its row, and
// what lies past the picture's width is dropped. False when a row is cut.
static bool decode_pcx_rows(CheckedFile &file, long bytes_per_row, PcxPicture &pic)
{
    const bool keep = pic.planes == 1;
    if (keep)
        pic.pixels.assign((size_t)(pic.width * pic.height), 0);
    if (std::fseek(file.f, PCX_HEADER, SEEK_SET) != 0)
        return false;
    for (long y = 0; y < pic.height; ++y) {
        long x = 0;
        while (x < bytes_per_row) {
            int c = std::getc(file.f);
            long run = 1;
            if (c != EOF && (c & 0xC0) == 0xC0) {
                run = c & 0x3F;
                c = std::getc(file.f);
            }
            if (c == EOF)
                return false;
            for (long i = x; keep && i < std::min(x + run, pic.width); ++i)
                pic.pixels[(size_t)(y * pic.width + i)] = (unsigned char)c;
            x += run;
        }
    }
    return true;
}

// The header, then every row it announces.
static std::string read_pcx(CheckedFile &file, PcxPicture &pic)
{
    unsigned char b[PCX_HEADER];
    if (file.size == 0)
        return EMPTY;
    if (!file.read_at(0, b, 4) || b[0] != 10 || b[2] != 1)
        return "is not a PCX image";
    if (!file.read_at(0, b, PCX_HEADER))
        return CUT_SHORT;
    const unsigned bits = b[3];
    pic.planes = b[65];
    if (bits != 8 || (pic.planes != 1 && pic.planes != 3))
        return format("is a PCX of %ld bits in %ld planes; the library reads 8 bits in 1 or 3",
                      (long)bits, (long)pic.planes);
    pic.width = (long)le16(b + 8) - (long)le16(b + 4) + 1;
    pic.height = (long)le16(b + 10) - (long)le16(b + 6) + 1;
    const long bytes_per_line = (long)le16(b + 66);
    if (pic.width < 1 || pic.width > MAX_IMAGE_SIDE)
        return format("has an unusable width of %ld pixels", pic.width);
    if (pic.height < 1 || pic.height > MAX_IMAGE_SIDE)
        return format("has an unusable height of %ld pixels", pic.height);
    if (bytes_per_line < pic.width)
        return format("has rows of %ld bytes, fewer than its %ld pixels", bytes_per_line, pic.width);
    return decode_pcx_rows(file, bytes_per_line * (long)pic.planes, pic) ? "" : CUT_SHORT;
}

// The library's font import takes the glyph boxes from the picture: a box
// starts where a 2x2 square has border colour (255) in three corners and
// glyph space in the fourth. A picture without one makes the import read
// glyphs it never made, so the grid is looked for before the library is.
static bool has_glyph_box(const PcxPicture &pic)
{
    const long w = pic.width;
    for (long y = 0; y + 1 < pic.height; ++y)
        for (long x = 0; x + 1 < w; ++x) {
            const unsigned char *top = &pic.pixels[(size_t)(y * w + x)];
            const unsigned char *below = top + w;
            if (top[0] == 255 && top[1] == 255 && below[0] == 255 && below[1] != 255)
                return true;
        }
    return false;
}

std::string font_file_problem(const char *path)
{
    CheckedFile file(path);
    if (!file.problem.empty())
        return file.problem;
    PcxPicture pic;
    const std::string problem = read_pcx(file, pic);
    if (!problem.empty())
        return problem;
    if (pic.planes != 1)
        return "is a true-colour picture; the game needs an 8-bit paletted glyph grid";
    return has_glyph_box(pic) ? "" : "holds no glyph grid (no glyph box framed in colour 255)";
}

// --- WAV -------------------------------------------------------------------

static std::string wav_format_problem(const unsigned char *fmt)
{
    const unsigned tag = le16(fmt);
    const unsigned channels = le16(fmt + 2);
    const long rate = (long)le32(fmt + 4);
    const unsigned bits = le16(fmt + 14);
    if (tag != WAV_PCM)
        return format("is not plain PCM sound (format %ld)", (long)tag);
    if (channels != 1 && channels != 2)
        return format("has %ld channels; the library plays 1 or 2", (long)channels);
    if (bits != 8 && bits != 16)
        return format("has %ld-bit samples; the library plays 8 or 16", (long)bits);
    if (rate < MIN_SAMPLE_FREQ || rate > MAX_SAMPLE_FREQ)
        return format("plays at %ld Hz, not a usable rate", rate);
    return "";
}

std::string wav_file_problem(const char *path)
{
    CheckedFile file(path);
    if (!file.problem.empty())
        return file.problem;
    unsigned char b[16];
    if (file.size == 0)
        return EMPTY;
    if (!file.read_at(0, b, 4) || std::memcmp(b, "RIFF", 4) != 0)
        return "is not a WAV sound";
    if (!file.read_at(0, b, 12))
        return CUT_SHORT;
    if (std::memcmp(b + 8, "WAVE", 4) != 0)
        return "is not a WAV sound";
    long pos = 12;
    long frame_bytes = 0;
    long frames = -1;
    for (;;) {
        // The library takes any four bytes left for a chunk's name and acts
        // on it whatever its length says; fewer can only be padding.
        if (file.size - pos < 4)
            break;
        if (!file.read_at(pos, b, 8))
            return frames < 0 ? CUT_SHORT : "ends in a chunk cut short";
        const long length = (long)le32(b + 4);
        const long body = pos + 8;
        // The library reads a length past 2 GiB as negative and then finds
        // chunks inside other chunks: every chunk must fit in the file.
        if (length > file.size - body)
            return frames < 0 ? CUT_SHORT : "has a chunk that runs past its end";
        if (std::memcmp(b, "data", 4) == 0) {
            if (frames >= 0)
                return "holds more than one block of sound";
            if (frame_bytes == 0)
                return "has its sound data before its format";
            // The library reads whole frames and takes the next chunk from
            // where it stopped, so a torn last frame shifts every later one.
            if (length % frame_bytes != 0)
                return "has sound data that ends inside a frame";
            frames = length / frame_bytes;
        } else if (std::memcmp(b, "fmt ", 4) == 0 && frames < 0) {
            if (length < 16 || !file.read_at(body, b, 16))
                return "has a broken format chunk";
            std::string problem = wav_format_problem(b);
            if (!problem.empty())
                return problem;
            frame_bytes = (long)le16(b + 2) * (long)(le16(b + 14) / 8);
        }
        pos = body + length;
    }
    if (frames < 0)
        return CUT_SHORT;
    return frames == 0 ? "holds no sound" : "";
}

// --- loaded objects ----------------------------------------------------------

std::string image_size_problem(const BITMAP *bmp, int min_w, int min_h)
{
    if (bmp->w >= min_w && bmp->h >= min_h)
        return "";
    char text[120];
    std::snprintf(text, sizeof text, "is %dx%d, smaller than the %dx%d the game needs", bmp->w,
                  bmp->h, min_w, min_h);
    return text;
}

static bool font_has(FONT *f, int c)
{
    const int ranges = get_font_ranges(f);
    for (int r = 0; r < ranges; ++r)
        if (get_font_range_begin(f, r) <= c && c <= get_font_range_end(f, r))
            return true;
    return false;
}

std::string font_problem(FONT *f)
{
    if (!is_mono_font(f))
        return "is not a one-colour font (the game draws text in its own colours from an 8-bit "
               "paletted glyph grid)";
    for (const char *c = DRAWN_CHARACTERS; *c; ++c)
        if (!font_has(f, (unsigned char)*c))
            return std::string("has no glyph for '") + *c + "'";
    const int height = text_height(f);
    if (height < 1 || height > MAX_GLYPH_HEIGHT)
        return format("has glyphs %ld pixels high", height);
    return "";
}

std::string sample_problem(const SAMPLE *s)
{
    if (s->len == 0)
        return "holds no sound";
    if (s->bits != 8 && s->bits != 16)
        return format("has %ld-bit samples", s->bits);
    if (s->freq < MIN_SAMPLE_FREQ || s->freq > MAX_SAMPLE_FREQ)
        return format("plays at %ld Hz, not a usable rate", s->freq);
    return "";
}
