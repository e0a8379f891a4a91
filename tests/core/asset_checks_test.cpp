// SPDX-License-Identifier: MIT
// The checks the game makes of its files before and after the library loads
// them: fit files pass (and still load), damaged ones are named for what is
// wrong with them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "core/asset_checks.h"
#include "core/resources.h"
#include "support/headless.h"

namespace {

// Writes the low byte first and drops everything above 16 bits: 300 becomes 2c 01. The bytes are
// built by hand, so the files come out the same whatever the byte order of the machine.
std::string le16(unsigned v)
{
    return std::string{(char)(v & 255), (char)(v >> 8 & 255)};
}

// The low half goes first, so 20 is stored as 14 00 00 00. Negative sizes reach here cast to
// unsigned and keep their two's complement bits.
std::string le32(std::uint32_t v)
{
    return le16(v & 0xffff) + le16(v >> 16);
}

// The shapes are filled by position in braces, so a field added or moved here has to be matched in
// rgb24, rle8 and pal4.
struct BmpShape {
    long w, h;
    unsigned bits;
    std::uint32_t compression;
    std::string palette;   // as stored: 4 bytes a colour
    std::string pixels;    // uncompressed and empty: a whole picture of 0x11
    // Only the number written in the size field. bmp_bytes lays down 40 bytes of information
    // whatever this says.
    std::uint32_t header_size;
};

std::string bmp_bytes(const BmpShape &s)
{
    std::string pixels = s.pixels;
    // A run-length shape with an empty stream stays empty, which the "nothing" and "rle8 at 24
    // bits" cases rely on. Uncompressed rows are rounded up to 4 bytes: 4 pixels of 24 bits make
    // (96 + 31) / 32 * 4 = 12, so a 4x3 picture gets 36. The height's sign is dropped, since a
    // top-down picture has just as many rows.
    if (pixels.empty() && s.compression == 0)
        pixels.assign((size_t)((s.w * s.bits + 31) / 32 * 4 * std::labs(s.h)), '\x11');
    std::string info = le32(s.header_size) + le32((std::uint32_t)s.w) + le32((std::uint32_t)s.h) +
                       le16(1) + le16(s.bits) + le32(s.compression) + le32((std::uint32_t)pixels.size()) +
                       le32(2835) + le32(2835) + le32(0) + le32(0);
    // The pixels follow the 14-byte file header, the information block and the palette: 54 for
    // rgb24, 14 + 40 + 64 = 118 for pal4.
    const std::uint32_t offset = (std::uint32_t)(14 + info.size() + s.palette.size());
    return "BM" + le32(offset + (std::uint32_t)pixels.size()) + le32(0) + le32(offset) + info + s.palette + pixels;
}

BmpShape rgb24(long w, long h)
{
    return BmpShape{w, h, 24, 0, "", "", 40};
}

// 8-bit run-length picture 4x2: a run of 4, end of line, a literal run of
// 3 and one pixel, end of picture.
BmpShape rle8(const std::string &stream)
{
    return BmpShape{4, 2, 8, 1, std::string(256 * 4, '\x40'), stream, 40};
}

// The length is given because the stream holds zero bytes; without it the string would end after
// 04 07. The zero after 01 02 03 pads the literal run to an even number of bytes.
const std::string GOOD_RLE8 = std::string("\x04\x07\x00\x00\x00\x03\x01\x02\x03\x00\x01\x05\x00\x01", 14);

// Bytes not set below stay zero, among them the left and top edges at 4 to 7. Size and edges are
// related by last - first + 1, so with a first column of 0 the last one is the width less one.
std::string pcx_header(long w, long h, int bits, int planes, long bytes_per_line, int maker = 10)
{
    std::string b(128, '\0');
    b[0] = (char)maker;
    b[1] = 5;
    b[2] = 1;
    b[3] = (char)bits;
    b.replace(8, 2, le16((unsigned)(w - 1)));
    b.replace(10, 2, le16((unsigned)(h - 1)));
    b[65] = (char)planes;
    b.replace(66, 2, le16((unsigned)bytes_per_line));
    return b;
}

// Rows of raw bytes (values below 0xC0 stand for themselves), then a palette.
std::string pcx_bytes(long w, long h, int planes, unsigned char value)
{
    // The rows have no padding, as bytes_per_line equals the width. Only a one-plane picture gets
    // the 0x0c marker and the 256 colours of 3 bytes behind its rows.
    std::string b = pcx_header(w, h, 8, planes, w);
    b.append((size_t)(w * h * planes), (char)value);
    if (planes == 1)
        b += '\x0c' + std::string(768, '\0');
    return b;
}

// Run-length bytes for a row part of one colour.
std::string pcx_runs(long count, unsigned char value)
{
    // A value of 0xC0 or more would be taken for a run count, so even a single pixel of 255 has to
    // go through here, as c1 ff.
    std::string b;
    // A run count has six bits, so longer stretches are split: 100 pixels become a run of 63 and
    // one of 37. A count of 0 gives no bytes.
    for (; count > 0; count -= 63)
        b += std::string{(char)(0xC0 | std::min(count, 63L)), (char)value};
    return b;
}

// A paletted picture two rows high framing one glyph box at its left: colour
// 255 along the top row and down the first column, glyph space elsewhere.
std::string framed_pcx(long w)
{
    // Runs are started afresh at the row's end, so none spans two rows. For a width of 6 the rows
    // are six pixels of 255, then one of 255 and five of 0.
    return pcx_header(w, 2, 8, 1, w) + pcx_runs(w, 255) + pcx_runs(1, 255) + pcx_runs(w - 1, 0) + '\x0c' +
           std::string(768, '\0');
}

// The defaults describe a fit file, 100 frames of 16-bit mono, so a test case need only name what
// it changes.
struct WavShape {
    unsigned format = 1, channels = 1, bits = 16;
    std::uint32_t rate = 22050;
    long frames = 100;
    std::string before_data;   // chunks between the format and the sound
    std::string after_data;
    // With this set the sound is written ahead of the format and before_data is left out.
    bool data_first = false;
};

std::string wav_bytes(const WavShape &s)
{
    // This chunk is 24 bytes long with its name and size. Together with the 12 bytes of RIFF
    // header it puts the sound chunk at byte 36 and its size field at byte 40, places the tests
    // below cut and patch by number.
    const std::string fmt = "fmt " + le32(16) + le16(s.format) + le16(s.channels) + le32(s.rate) +
                            le32(s.rate * s.channels * s.bits / 8) + le16(s.channels * s.bits / 8) +
                            le16(s.bits);
    // The size counts bytes, not frames: 100 frames of 16-bit mono are 200. No padding byte
    // follows an odd size, so a case that appends a chunk should keep the sound even.
    const std::string data = "data" + le32((std::uint32_t)(s.frames * s.channels * s.bits / 8)) +
                             std::string((size_t)(s.frames * s.channels * s.bits / 8), '\0');
    // The RIFF size covers "WAVE" and all that follows, after_data included, but not the first 8
    // bytes. The default file is 244 bytes long and says 236.
    const std::string body = "WAVE" + (s.data_first ? data + fmt : fmt + s.before_data + data) + s.after_data;
    return "RIFF" + le32((std::uint32_t)body.size()) + body;
}

// Gives the tests one scratch directory for the whole suite and the means to put made-up files in
// it. Files of the same name replace one another, so a path from write() holds its content only
// until the next write under that name.
class AssetChecks : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // mkdtemp fills in the X's in place, so this must be a writable array and not a pointer to
        // a literal.
        char pattern[] = "/tmp/vorlen-checks-XXXXXX";
        dir = mkdtemp(pattern);
    }
    // Runs once after the last test and takes all the scratch files with it, so the tests need not
    // remove their own.
    static void TearDownTestSuite() { std::system(("rm -rf " + dir).c_str()); }

    std::string write(const std::string &name, const std::string &bytes)
    {
        const std::string path = dir + "/" + name;
        FILE *f = std::fopen(path.c_str(), "wb");
        // The length is passed along, so zero bytes inside the content are kept and an empty
        // string makes an empty file.
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return path;
    }
    // A file that cannot be opened reads as empty. The "cut in half" cases then fail with "is
    // empty" in place of "is cut short", which points to a missing game file or a wrong working
    // directory.
    std::string contents(const char *path)
    {
        std::string bytes;
        FILE *f = std::fopen(path, "rb");
        // c is an int so that a byte of 0xff is not mistaken for EOF.
        for (int c; f && (c = std::getc(f)) != EOF;)
            bytes += (char)c;
        if (f)
            std::fclose(f);
        return bytes;
    }

    static std::string dir;
};
std::string AssetChecks::dir;

struct FileCase {
    const char *name;
    std::string bytes;
    // Compared whole, not searched for, so rewording a message in the checks means changing it
    // here too.
    const char *problem;   // "" = fit
};

// --- BMP -----------------------------------------------------------------

TEST_F(AssetChecks, TheGamesOwnImagesPass)
{
    // These paths are relative: the tests have to run from the directory that holds bmp and wav.
    for (const char *path : {"bmp/background.bmp", "bmp/icons2.bmp", "bmp/title.bmp"})
        EXPECT_EQ(bmp_file_problem(path), "") << path;
}

// Pictures the library writes itself, in every depth it reads, still load.
TEST_F(AssetChecks, ImagesTheLibrarySavesPassAndLoad)
{
    PALETTE pal;
    // The library's palette components run from 0 to 63, hence the division: entry 255 gets red 63
    // and green 0.
    for (int i = 0; i < 256; ++i)
        pal[i] = RGB{(unsigned char)(i / 4), (unsigned char)(63 - i / 4), 20, 0};
    for (int depth : {8, 15, 16, 24, 32}) {
        // A width of 13 makes the rows need padding in the file at 8 bits (13 to 16 bytes) and at
        // 24 bits (39 to 40).
        BITMAP *bmp = create_bitmap_ex(depth, 13, 7);
        // At 8 bits the colour is a palette index; at the other depths it has to be packed for
        // that depth.
        clear_to_color(bmp, depth == 8 ? 77 : makecol_depth(depth, 10, 200, 30));
        const std::string path = dir + "/saved" + std::to_string(depth) + ".bmp";
        ASSERT_EQ(save_bitmap(path.c_str(), bmp, pal), 0);
        destroy_bitmap(bmp);
        EXPECT_EQ(bmp_file_problem(path.c_str()), "") << depth;
        BITMAP *loaded = load_bitmap(path.c_str(), nullptr);
        // Not an assertion that stops the test, so the remaining depths are still tried; that is
        // why the bitmap is tested again before it is freed.
        EXPECT_NE(loaded, nullptr) << depth;
        if (loaded)
            destroy_bitmap(loaded);
    }
}

TEST_F(AssetChecks, BmpFilesAreJudgedByTheirHeaderAndData)
{
    std::string half = contents("bmp/icons2.bmp");
    half.resize(half.size() / 2);
    BmpShape pal4{5, 3, 4, 0, std::string(16 * 4, '\x20'), "", 40};
    // OS/2's 12-byte header: 16-bit sizes, no compression field.
    const std::string os2_bytes = "BM" + le32(26 + 24) + le32(0) + le32(26) + le32(12) + le16(3) +
                                  le16(2) + le16(1) + le16(24) + std::string(24, '\x22');
    // Claims 108 bytes of header while the pixels start at 54. The header's kind must be judged
    // before the pixel offset, or the file would be reported for data inside its header.
    BmpShape v4 = rgb24(4, 4);
    v4.header_size = 108;
    BmpShape deep = rgb24(4, 4);
    deep.bits = 7;
    // bmp_bytes adds no pixels to a compressed shape, so the compression has to be refused before
    // the missing data is noticed.
    BmpShape rle_rgb = rgb24(4, 4);
    rle_rgb.compression = 1;
    std::string inside = bmp_bytes(rgb24(4, 4));
    // Byte 10 holds the pixel offset. 20 falls inside the header, which ends at 54.
    inside.replace(10, 4, le32(20));

    // The limits are tried on both sides: MAX_IMAGE_SIDE passes and one more fails. The messages
    // spell that out as 8193, so they change with the constant. The OS/2 file has 26 bytes of
    // headers and two rows of 9 bytes padded to 12. "one byte short" keeps 89 of 90 bytes.
    const FileCase table[] = {
        {"rgb24", bmp_bytes(rgb24(4, 3)), ""},
        {"widest", bmp_bytes(rgb24(MAX_IMAGE_SIDE, 1)), ""},
        {"tallest", bmp_bytes(rgb24(1, MAX_IMAGE_SIDE)), ""},
        {"pal4", bmp_bytes(pal4), ""},
        {"os2", os2_bytes, ""},
        {"rle8", bmp_bytes(rle8(GOOD_RLE8)), ""},
        {"empty", "", "is empty"},
        {"other magic", "BA" + bmp_bytes(rgb24(4, 3)).substr(2), "is not a BMP image"},
        {"a PCX", pcx_bytes(4, 4, 1, 7), "is not a BMP image"},
        {"header only", bmp_bytes(rgb24(4, 3)).substr(0, 16), "is cut short"},
        {"cut in half", half, "is cut short"},
        {"one byte short", bmp_bytes(rgb24(4, 3)).substr(0, 14 + 40 + 36 - 1), "is cut short"},
        {"v4 header", bmp_bytes(v4), "is a BMP of a kind the library cannot read (a 108-byte header)"},
        {"no width", bmp_bytes(rgb24(0, 3)), "has an unusable width of 0 pixels"},
        {"too wide", bmp_bytes(rgb24(MAX_IMAGE_SIDE + 1, 1)), "has an unusable width of 8193 pixels"},
        {"no height", bmp_bytes(rgb24(4, 0)), "has an unusable height of 0 pixels"},
        {"too tall", bmp_bytes(rgb24(1, MAX_IMAGE_SIDE + 1)), "has an unusable height of 8193 pixels"},
        {"top-down", bmp_bytes(rgb24(4, -3)), "is stored top-down, which the library cannot read"},
        {"7 bits", bmp_bytes(deep), "has an unsupported depth of 7 bits per pixel"},
        {"rle8 at 24 bits", bmp_bytes(rle_rgb), "uses a compression (1) the library cannot read at 24 bits per pixel"},
        {"data inside header", inside, "has its pixel data inside its header"},
    };
    for (const FileCase &c : table)
        EXPECT_EQ(bmp_file_problem(write("case.bmp", c.bytes).c_str()), c.problem) << c.name;
}

// A run-length stream is the part of a BMP that writes into the picture: a
// stream that leaves the picture, or stops before its end, never reaches the
// library.
TEST_F(AssetChecks, RunLengthStreamsMustStayInsideThePicture)
{
    const char *outside = "has run-length data outside the picture";
    // The picture is 4x2. "moves then ends" goes 3 right and 1 up, then draws one pixel that just
    // reaches the edge. "literal past the row" draws 2 + 3 = 5 pixels. "move past the bottom"
    // draws nothing at all and is still refused. "literal cut" promises 4 bytes and holds 2.
    const FileCase table[] = {
        {"fills both rows", std::string("\x04\x07\x00\x00\x04\x07\x00\x01", 8), ""},
        {"moves then ends", std::string("\x00\x02\x03\x01\x01\x07\x00\x01", 8), ""},
        {"run past the row", std::string("\x05\x07\x00\x01", 4), outside},
        {"literal past the row", std::string("\x02\x07\x00\x03\x01\x02\x03\x00\x00\x01", 10), outside},
        {"third row", std::string("\x00\x00\x00\x00\x01\x07\x00\x01", 8), outside},
        {"move past the bottom", std::string("\x00\x02\x00\x03\x00\x01", 6), outside},
        {"no end", std::string("\x04\x07\x00\x00", 4), "is cut short"},
        {"literal cut", std::string("\x00\x04\x01\x02", 4), "is cut short"},
        {"nothing", "", "is cut short"},
    };
    for (const FileCase &c : table) {
        const std::string path = write("rle.bmp", bmp_bytes(rle8(c.bytes)));
        EXPECT_EQ(bmp_file_problem(path.c_str()), c.problem) << c.name;
    }
}

// --- PCX -------------------------------------------------------------------

TEST_F(AssetChecks, TheGamesOwnFontPasses)
{
    EXPECT_EQ(font_file_problem("bmp/font.pcx"), "");
}

TEST_F(AssetChecks, FontFilesAreJudgedByTheirHeaderAndRows)
{
    std::string half = contents("bmp/font.pcx");
    half.resize(half.size() / 2);
    // The last column is stored as 3, so moving the first to 9 gives a width of 3 - 9 + 1 = -5.
    std::string backwards = pcx_header(4, 4, 8, 1, 4);
    backwards.replace(4, 2, le16(9));   // xmin beyond xmax

    // Several cases are a bare header, so faults of depth, size and row length must be found
    // before the rows are missed. "rows missing" has 15 of its 16 bytes, and "run cut" ends where
    // the byte to repeat should be. "unencoded" passes a length of 1 because the zero byte would
    // otherwise count as an empty string and shorten the header.
    const FileCase table[] = {
        {"8-bit", framed_pcx(6), ""},
        {"widest", framed_pcx(MAX_IMAGE_SIDE), ""},
        // Read to its end, then refused for what it holds.
        {"24-bit", pcx_bytes(6, 3, 3, 5), "is a true-colour picture; the game needs an 8-bit paletted glyph grid"},
        {"empty", "", "is empty"},
        {"a BMP", bmp_bytes(rgb24(4, 3)), "is not a PCX image"},
        {"unencoded", pcx_bytes(4, 4, 1, 5).replace(2, 1, "\x00", 1), "is not a PCX image"},
        {"header only", pcx_header(4, 4, 8, 1, 4).substr(0, 100), "is cut short"},
        {"cut in half", half, "is cut short"},
        {"rows missing", pcx_header(4, 4, 8, 1, 4) + std::string(15, '\x05'), "is cut short"},
        {"run cut", pcx_header(4, 1, 8, 1, 4) + "\xc4", "is cut short"},
        {"1 bit", pcx_header(8, 8, 1, 1, 2), "is a PCX of 1 bits in 1 planes; the library reads 8 bits in 1 or 3"},
        {"4 planes", pcx_header(8, 8, 8, 4, 8), "is a PCX of 8 bits in 4 planes; the library reads 8 bits in 1 or 3"},
        {"backwards", backwards, "has an unusable width of -5 pixels"},
        {"too wide", pcx_header(MAX_IMAGE_SIDE + 1, 1, 8, 1, MAX_IMAGE_SIDE + 1), "has an unusable width of 8193 pixels"},
        {"too tall", pcx_header(1, MAX_IMAGE_SIDE + 1, 8, 1, 2), "has an unusable height of 8193 pixels"},
        {"short rows", pcx_header(8, 2, 8, 1, 6), "has rows of 6 bytes, fewer than its 8 pixels"},
    };
    for (const FileCase &c : table)
        EXPECT_EQ(font_file_problem(write("case.pcx", c.bytes).c_str()), c.problem) << c.name;
}

// The library's font import crashes on a picture without a glyph box: the
// game looks for one first, in a paletted picture only.
TEST_F(AssetChecks, AFontPictureMustHoldAGlyphGrid)
{
    // 3x3 of border colour 255 around one 1x1 glyph space of colour 0.
    const std::string palette = '\x0c' + std::string(768, '\0');
    // The middle row is 255, 0, 255. The length 9 is needed because of the zero byte in it.
    const std::string framed = pcx_header(3, 3, 8, 1, 3) +
                               std::string("\xc3\xff" "\xc1\xff\x00\xc1\xff" "\xc3\xff", 9) + palette;
    const std::string border_only = pcx_header(3, 3, 8, 1, 3) +
                                    std::string("\xc3\xff\xc3\xff\xc3\xff", 6) + palette;
    // Rows of 3 bytes for 2 pixels: the frame is whole only with the padding.
    const std::string framed_in_padding = pcx_header(2, 2, 8, 1, 3) +
                                          std::string("\x00\xc1\xff\xc1\xff" "\x00\xc1\xff\x00", 9) + palette;
    // In the padding case both rows are 0, 255 in their two real pixels. The third byte is 255
    // above and 0 below, so reading it as a pixel would make a box corner at column 1. The
    // true-colour case has no box either, but must be refused for its colours first.
    const FileCase table[] = {
        {"one framed glyph", framed, ""},
        {"frame closed only by row padding", framed_in_padding, "holds no glyph grid (no glyph box framed in colour 255)"},
        {"all border", border_only, "holds no glyph grid (no glyph box framed in colour 255)"},
        {"all glyph space", pcx_bytes(16, 16, 1, 0), "holds no glyph grid (no glyph box framed in colour 255)"},
        {"true colour", pcx_bytes(16, 16, 3, 0), "is a true-colour picture; the game needs an 8-bit paletted glyph grid"},
    };
    for (const FileCase &c : table)
        EXPECT_EQ(font_file_problem(write("grid.pcx", c.bytes).c_str()), c.problem) << c.name;
}

// --- WAV -------------------------------------------------------------------

TEST_F(AssetChecks, TheGamesOwnSweepPasses)
{
    EXPECT_EQ(wav_file_problem("wav/sweep_high.wav"), "");
}

TEST_F(AssetChecks, WavFilesAreJudgedByTheirChunks)
{
    // Starts from a fresh default shape for each call, so no change carries over to another case.
    // The parameter is auto because every lambda has a type of its own.
    auto shaped = [](auto change) {
        WavShape s;
        change(s);
        return wav_bytes(s);
    };
    std::string half = contents("wav/sweep_high.wav");
    half.resize(half.size() / 2);
    // Keeps the RIFF header and the format chunk and drops the sound chunk whole.
    std::string no_data = wav_bytes(WavShape());
    no_data.resize(12 + 24);

    // Three loose bytes at the end pass, while seven that begin with a chunk name do not. The size
    // 0x80808080 would be negative if read as signed. "torn last frame" adds one byte and patches
    // the size from 200 to 201, half a 16-bit frame too many. "float" also has 32-bit samples, so
    // the format must be judged before the depth. The rates 999 and 384001 follow from the two
    // constants.
    const FileCase table[] = {
        {"16-bit mono", wav_bytes(WavShape()), ""},
        {"8-bit stereo", shaped([](WavShape &s) { s.bits = 8; s.channels = 2; }), ""},
        {"one frame", shaped([](WavShape &s) { s.frames = 1; }), ""},
        {"slowest", shaped([](WavShape &s) { s.rate = MIN_SAMPLE_FREQ; }), ""},
        {"fastest", shaped([](WavShape &s) { s.rate = MAX_SAMPLE_FREQ; }), ""},
        {"list before data", shaped([](WavShape &s) { s.before_data = "LIST" + le32(4) + "INFO"; }), ""},
        {"junk after data", shaped([](WavShape &s) { s.after_data = "\x01\x02\x03"; }), ""},
        {"chunk name after data", shaped([](WavShape &s) { s.after_data = std::string("data\x10\x00\x00", 7); }),
         "ends in a chunk cut short"},
        {"list after data", shaped([](WavShape &s) { s.after_data = "LIST" + le32(4) + "INFO"; }), ""},
        {"chunk past the end", shaped([](WavShape &s) { s.after_data = "LIST" + le32(0x80808080u) + "INFO"; }),
         "has a chunk that runs past its end"},
        {"empty", "", "is empty"},
        {"a BMP", bmp_bytes(rgb24(4, 3)), "is not a WAV sound"},
        {"RIFF of another kind", "RIFF" + le32(4) + "AVI ", "is not a WAV sound"},
        {"cut in half", half, "is cut short"},
        {"no sound chunk", no_data, "is cut short"},
        {"no frames", shaped([](WavShape &s) { s.frames = 0; }), "holds no sound"},
        {"torn last frame", shaped([](WavShape &s) { s.after_data = "x"; }).replace(40, 4, le32(201)),
         "has sound data that ends inside a frame"},
        {"two sounds", shaped([](WavShape &s) { s.after_data = "data" + le32(2) + "ab"; }), "holds more than one block of sound"},
        {"sound first", shaped([](WavShape &s) { s.data_first = true; }), "has its sound data before its format"},
        {"float", shaped([](WavShape &s) { s.format = 3; s.bits = 32; }), "is not plain PCM sound (format 3)"},
        {"three channels", shaped([](WavShape &s) { s.channels = 3; }), "has 3 channels; the library plays 1 or 2"},
        {"24-bit", shaped([](WavShape &s) { s.bits = 24; }), "has 24-bit samples; the library plays 8 or 16"},
        {"no rate", shaped([](WavShape &s) { s.rate = 0; }), "plays at 0 Hz, not a usable rate"},
        {"too slow", shaped([](WavShape &s) { s.rate = MIN_SAMPLE_FREQ - 1; }), "plays at 999 Hz, not a usable rate"},
        {"too fast", shaped([](WavShape &s) { s.rate = MAX_SAMPLE_FREQ + 1; }), "plays at 384001 Hz, not a usable rate"},
    };
    for (const FileCase &c : table)
        EXPECT_EQ(wav_file_problem(write("case.wav", c.bytes).c_str()), c.problem) << c.name;
}

// Every file of the tables above that the check passes, the library loads.
TEST_F(AssetChecks, SoundsThatPassLoad)
{
    for (unsigned bits : {8u, 16u})
        for (unsigned channels : {1u, 2u}) {
            WavShape s;
            s.bits = bits;
            s.channels = channels;
            const std::string path = write("loads.wav", wav_bytes(s));
            ASSERT_EQ(wav_file_problem(path.c_str()), "");
            SAMPLE *sample = load_sample(path.c_str());
            ASSERT_NE(sample, nullptr) << bits << " bits, " << channels << " channels";
            // len counts frames, not bytes or single samples: it is 100 for the 200 bytes of 8-bit
            // stereo and the 400 of 16-bit stereo alike.
            EXPECT_EQ(sample->len, 100u);
            destroy_sample(sample);
        }
}

// --- loaded objects ----------------------------------------------------------

TEST_F(AssetChecks, ImagesMayBeLargerButNotSmaller)
{
    // Width and height are each tried one pixel short on their own, so a check that compared only
    // one side, or the area, would be caught.
    struct SizeCase {
        int w, h, min_w, min_h;
        const char *problem;
    } table[] = {
        {640, 480, 640, 480, ""},
        {1024, 768, 640, 480, ""},
        {639, 480, 640, 480, "is 639x480, smaller than the 640x480 the game needs"},
        {640, 479, 640, 480, "is 640x479, smaller than the 640x480 the game needs"},
        {320, 240, 640, 480, "is 320x240, smaller than the 640x480 the game needs"},
        {192, 48, 192, 48, ""},
        {96, 48, 192, 48, "is 96x48, smaller than the 192x48 the game needs"},
        {192, 47, 192, 48, "is 192x47, smaller than the 192x48 the game needs"},
    };
    for (const SizeCase &c : table) {
        BITMAP *bmp = create_bitmap(c.w, c.h);
        EXPECT_EQ(image_size_problem(bmp, c.min_w, c.min_h), c.problem) << c.w << "x" << c.h;
        destroy_bitmap(bmp);
    }
}

TEST_F(AssetChecks, TheGamesFontDrawsEveryText)
{
    EXPECT_EQ(font_problem(game_font), "");
}

// Each character the game draws is needed, not just a range that looks right.
TEST_F(AssetChecks, AFontMissingADrawnCharacterIsNamed)
{
    // Both ends are inclusive. When a range holds several drawn characters, the first one missing
    // is the one named.
    struct GapCase {
        int first_missing, last_missing;
        const char *problem;
    } table[] = {
        {'X', 'X', "has no glyph for 'X'"},
        {'+', '+', "has no glyph for '+'"},
        {'z', '~', "has no glyph for 'z'"},
        {' ', ' ', "has no glyph for ' '"},
        {'{', '~', ""},   // not drawn by the game
        {'Y', 'Z', ""},
    };
    // Builds a copy of the game's font with a hole in it from the parts on either side: for 'X'
    // that is 32 to 87 and 89 to 126.
    for (const GapCase &c : table) {
        FONT *kept = nullptr;
        // When the space itself is missing there is nothing below the hole, and the part above it
        // becomes the whole font.
        if (c.first_missing > 32)
            kept = extract_font_range(game_font, 32, c.first_missing - 1);
        if (c.last_missing < 126) {
            FONT *rest = extract_font_range(game_font, c.last_missing + 1, 126);
            if (kept) {
                // The merged font is a new one, so both parts are still ours to free.
                FONT *both = merge_fonts(kept, rest);
                destroy_font(kept);
                destroy_font(rest);
                kept = both;
            } else {
                kept = rest;
            }
        }
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(font_problem(kept), c.problem) << (char)c.first_missing;
        destroy_font(kept);
    }
}

// A true-colour glyph grid gives a font drawn in its own colours.
TEST_F(AssetChecks, AColourFontIsRefused)
{
    // One row of 95 glyphs, for the characters 32 to 126. Each takes 3 pixels and a border pixel,
    // and one more border closes the right side: 381 wide. The height is 3 with a border above and
    // below.
    BITMAP *grid = create_bitmap_ex(32, 95 * 4 + 1, 5);
    // In a true-colour grid yellow is the border, the part colour 255 plays in a paletted one.
    clear_to_color(grid, makecol32(255, 255, 0));
    for (int i = 0; i < 95; ++i) {
        // Magenta is the library's transparent colour. The two pixels set after it differ in
        // colour, so the glyph cannot be kept as a one-colour one.
        rectfill(grid, 1 + i * 4, 1, 3 + i * 4, 3, makecol32(255, 0, 255));
        putpixel(grid, 2 + i * 4, 2, makecol32(200, 10, 10));
        putpixel(grid, 1 + i * 4, 1, makecol32(10, 200, 10));
    }
    FONT *f = grab_font_from_bitmap(grid);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(font_problem(f), "is not a one-colour font (the game draws text in its own colours "
                               "from an 8-bit paletted glyph grid)");
    destroy_font(f);
    destroy_bitmap(grid);
}

TEST_F(AssetChecks, SamplesMustHoldSoundAtAUsableRate)
{
    struct SampleCase {
        int bits, freq;
        unsigned long len;
        const char *problem;
    } table[] = {
        {16, 22050, 7056, ""},
        {8, MIN_SAMPLE_FREQ, 1, ""},
        {16, MAX_SAMPLE_FREQ, 10, ""},
        {16, 22050, 0, "holds no sound"},
        {16, 0, 10, "plays at 0 Hz, not a usable rate"},
        {8, MAX_SAMPLE_FREQ + 1, 10, "plays at 384001 Hz, not a usable rate"},
    };
    for (const SampleCase &c : table) {
        // 16 frames are allocated whatever length the case is about. sample_problem has to go by
        // the fields alone: with len at 7056, reading the sound would run past the buffer.
        SAMPLE *s = create_sample(c.bits, 0, c.freq, 16);
        ASSERT_NE(s, nullptr);
        s->len = c.len;   // the length the loader would have read from the file
        EXPECT_EQ(sample_problem(s), c.problem) << c.bits << " bits " << c.freq << " Hz " << c.len;
        // Put back to the allocated length before the library frees the sample.
        s->len = 16;
        destroy_sample(s);
    }
}

}  // namespace
