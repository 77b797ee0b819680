#pragma once

// Picture files as cameras, phones and other programs write them, made in the tests: Qt writes
// the pixels, and these helpers add what Qt does not write (an EXIF orientation in JPEG, PNG and
// WebP, a PNG's transparent colour) or encode through libheif's encoder API (HEIC, AVIF).

#include "image/error.h"
#include "platform/loadpicture.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <array>
#include <cstdint>
#include <gtest/gtest.h>
#include <libheif/heif.h>
#include <string>
#include <vector>

namespace pictures {

// Files written into a temporary folder of their own, gone with the object.
class TempFiles {
public:
    QString write(const QString& name, const QByteArray& bytes) const
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QString write(const QString& name, const std::vector<std::uint8_t>& bytes) const
    {
        return write(name,
            QByteArray(
                reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    }
    QString path(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

// The reference blend over white, rounded.
inline std::uint32_t onWhite(QRgb pixel)
{
    const auto blend = [a = static_cast<unsigned>(qAlpha(pixel))](
                           unsigned c) { return (c * a + 255u * (255u - a) + 127u) / 255u; };
    return blend(static_cast<unsigned>(qRed(pixel))) << 16
        | blend(static_cast<unsigned>(qGreen(pixel))) << 8
        | blend(static_cast<unsigned>(qBlue(pixel)));
}

// The message loading a file throws, or a note that it loaded.
inline std::string loadError(const QString& fileName)
{
    try {
        loadPictureFile(fileName);
    } catch (const AppError& error) {
        return error.what();
    }
    return "(loaded without error)";
}

inline void put16(QByteArray& bytes, unsigned value, bool bigEndian)
{
    const char high = static_cast<char>(value >> 8 & 0xFF);
    const char low = static_cast<char>(value & 0xFF);
    bytes.append(bigEndian ? high : low);
    bytes.append(bigEndian ? low : high);
}

inline void put32(QByteArray& bytes, std::uint32_t value, bool bigEndian)
{
    put16(bytes, bigEndian ? value >> 16 : value & 0xFFFF, bigEndian);
    put16(bytes, bigEndian ? value & 0xFFFF : value >> 16, bigEndian);
}

// An EXIF block as cameras write it: a TIFF header and one directory that holds, after a
// resolution entry, the orientation tag.
inline QByteArray exifBlock(int orientation, bool bigEndian, bool exifPrefix = true)
{
    QByteArray block;
    if (exifPrefix)
        block.append("Exif\0\0", 6);
    block.append(bigEndian ? "MM\0*" : "II*\0", 4);
    put32(block, 8, bigEndian);
    put16(block, 2, bigEndian); // entries
    put16(block, 0x011A, bigEndian); // XResolution, RATIONAL, at offset 38
    put16(block, 5, bigEndian);
    put32(block, 1, bigEndian);
    put32(block, 38, bigEndian);
    put16(block, 0x0112, bigEndian); // Orientation, SHORT
    put16(block, 3, bigEndian);
    put32(block, 1, bigEndian);
    put16(block, static_cast<unsigned>(orientation), bigEndian);
    put16(block, 0, bigEndian);
    put32(block, 0, bigEndian); // no next directory
    put32(block, 72, bigEndian);
    put32(block, 1, bigEndian);
    return block;
}

inline QByteArray encoded(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    EXPECT_TRUE(writer.write(image)) << format;
    return bytes;
}

// A JPEG with an APP1 EXIF segment right after its start marker.
inline QByteArray jpegWithOrientation(const QImage& stored, int orientation, bool bigEndian)
{
    QByteArray jpeg = encoded(stored, "JPEG", 95);
    const QByteArray exif = exifBlock(orientation, bigEndian);
    QByteArray segment("\xFF\xE1", 2);
    put16(segment, static_cast<unsigned>(exif.size() + 2), true);
    segment.append(exif);
    return jpeg.insert(2, segment);
}

inline std::uint32_t crc32(const QByteArray& bytes)
{
    std::uint32_t crc = 0xFFFFFFFF;
    for (const char c : bytes) {
        crc ^= static_cast<std::uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 1 ? 0xEDB88320 ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

inline QByteArray pngChunk(const char* type, const QByteArray& data)
{
    QByteArray chunk;
    put32(chunk, static_cast<std::uint32_t>(data.size()), true);
    const QByteArray body = QByteArray(type, 4) + data;
    chunk.append(body);
    put32(chunk, crc32(body), true);
    return chunk;
}

// A PNG with an eXIf chunk after IHDR (or after the image data).
inline QByteArray pngWithOrientation(const QImage& stored, int orientation, bool afterData = false)
{
    QByteArray png = encoded(stored, "PNG");
    const QByteArray chunk = pngChunk("eXIf", exifBlock(orientation, false, false));
    return png.insert(afterData ? png.size() - 12 : 33, chunk);
}

// A 16-bit RGB PNG of one row with a transparent colour (tRNS), built chunk by chunk: Qt writes
// no such file.
inline QByteArray png16WithKey(
    const std::vector<std::array<std::uint16_t, 3>>& row, const std::array<std::uint16_t, 3>& key)
{
    QByteArray header;
    put32(header, static_cast<std::uint32_t>(row.size()), true);
    put32(header, 1, true);
    header.append("\x10\x02\0\0\0", 5); // 16 bits, RGB, deflate, no filter, not interlaced
    QByteArray raw(1, '\0'); // filter type none
    for (const auto& pixel : row)
        for (const std::uint16_t sample : pixel)
            put16(raw, sample, true);
    QByteArray transparent;
    for (const std::uint16_t sample : key)
        put16(transparent, sample, true);
    // qCompress puts the length before the zlib stream.
    const QByteArray zlib = qCompress(raw).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header)
        + pngChunk("tRNS", transparent) + pngChunk("IDAT", zlib) + pngChunk("IEND", {});
}

// A lossless WebP in the extended layout: VP8X, the image, and an EXIF chunk.
inline QByteArray webpWithOrientation(const QImage& stored, int orientation)
{
    const QByteArray simple = encoded(stored, "WEBP", 100);
    QByteArray extended("VP8X", 4);
    put32(extended, 10, false);
    extended.append("\x08\0\0\0", 4); // EXIF present
    const auto put24 = [&](int value) {
        put16(extended, static_cast<unsigned>(value & 0xFFFF), false);
        extended.append(static_cast<char>(value >> 16 & 0xFF));
    };
    put24(stored.width() - 1);
    put24(stored.height() - 1);
    extended.append(simple.mid(12));
    const QByteArray exif = exifBlock(orientation, true, false);
    extended.append("EXIF", 4);
    put32(extended, static_cast<std::uint32_t>(exif.size()), false);
    extended.append(exif);
    if (exif.size() % 2)
        extended.append('\0');
    QByteArray riff("RIFF", 4);
    put32(riff, static_cast<std::uint32_t>(extended.size() + 4), false);
    return riff + "WEBP" + extended;
}

// One picture for libheif's encoder: 8 bits, or samples of `bits` bits in 16-bit words.
struct HeifPicture {
    int width = 0;
    int height = 0;
    std::vector<std::array<std::uint16_t, 4>> samples; // red, green, blue, alpha; rows top-down
    int bits = 8;
    bool alpha = false;
    int orientation = 1;
};

inline heif_error appendTo(heif_context*, const void* data, size_t size, void* userdata)
{
    static_cast<QByteArray*>(userdata)->append(
        static_cast<const char*>(data), static_cast<qsizetype>(size));
    return { heif_error_Ok, heif_suberror_Unspecified, "" };
}

// A HEIF file of the given pictures, the last one named primary; lossless, with the colours kept
// as red, green and blue planes where the encoder can.
inline QByteArray heifFile(
    heif_compression_format compression, const std::vector<HeifPicture>& images)
{
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    EXPECT_EQ(
        heif_context_get_encoder_for_format(context, compression, &encoder).code, heif_error_Ok);
    heif_encoder_set_lossless(encoder, 1);
    heif_encoder_set_parameter_string(encoder, "chroma", "444");
    heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
    nclx->matrix_coefficients = heif_matrix_coefficients_RGB_GBR;
    nclx->full_range_flag = 1;
    heif_image_handle* handle = nullptr;
    for (const HeifPicture& picture : images) {
        const int width = picture.width;
        const int height = picture.height;
        const bool deep = picture.bits > 8;
        const heif_chroma chroma = deep
            ? (picture.alpha ? heif_chroma_interleaved_RRGGBBAA_LE
                             : heif_chroma_interleaved_RRGGBB_LE)
            : (picture.alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
        heif_image* image = nullptr;
        heif_image_create(width, height, heif_colorspace_RGB, chroma, &image);
        heif_image_add_plane(image, heif_channel_interleaved, width, height, picture.bits);
        // Told on the image as well, the encoder keeps the planes as they are: lossless.
        heif_image_set_nclx_color_profile(image, nclx);
        int stride = 0;
        std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        const int channels = picture.alpha ? 4 : 3;
        for (int y = 0; y < height; ++y) {
            std::uint8_t* row = plane + static_cast<std::ptrdiff_t>(y) * stride;
            for (int x = 0; x < width; ++x) {
                for (int c = 0; c < channels; ++c) {
                    const std::uint16_t value = picture.samples[static_cast<std::size_t>(
                        y * width + x)][static_cast<std::size_t>(c)];
                    if (deep) {
                        row[2 * (channels * x + c)] = static_cast<std::uint8_t>(value & 0xFF);
                        row[2 * (channels * x + c) + 1] = static_cast<std::uint8_t>(value >> 8);
                    } else {
                        row[channels * x + c] = static_cast<std::uint8_t>(value);
                    }
                }
            }
        }
        heif_encoding_options* options = heif_encoding_options_alloc();
        options->image_orientation = static_cast<heif_orientation>(picture.orientation);
        options->output_nclx_profile = nclx;
        if (handle)
            heif_image_handle_release(handle);
        EXPECT_EQ(heif_context_encode_image(context, image, encoder, options, &handle).code,
            heif_error_Ok);
        heif_encoding_options_free(options);
        heif_image_release(image);
    }
    heif_context_set_primary_image(context, handle);
    heif_image_handle_release(handle);
    QByteArray bytes;
    heif_writer writer { 1, appendTo };
    EXPECT_EQ(heif_context_write(context, &writer, &bytes).code, heif_error_Ok);
    heif_nclx_color_profile_free(nclx);
    heif_encoder_release(encoder);
    heif_context_free(context);
    return bytes;
}

} // namespace pictures
