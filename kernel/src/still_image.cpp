/*
 * Recognises JPEG and HEIF photos by their first bytes and decodes them into one BGRA or BGR0
 * frame, scaled down to a given longest side. photoKind() sniffs the file and its answer picks the
 * decoder in readPhoto(). The JPEG path shrinks while it decodes and then turns the picture by its
 * EXIF orientation; the HEIF path decodes at full size and shrinks afterwards. For frames decoded
 * elsewhere, frameOrientation() reads the same 1 to 8 value from the metadata and orientPicture()
 * does the turning. No state is kept between calls.
 */
#include "still_image.h"
#include "colour.h"

#include <libexif/exif-data.h>
#include <libheif/heif.h>
#include <turbojpeg.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace rdve {

namespace {

// photoKind() judges from at most this much of the start of a file.
constexpr size_t kSniffBytes = 4096;

// Follows symbolic links, as stat() does, and refuses directories, pipes and devices; opening a
// pipe could block. `size` is set only on success.
bool regularFile(const std::string& path, int64_t& size)
{
    struct stat sb {};
    if (::stat(path.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode))
        return false;
    size = sb.st_size;
    return true;
}

// Reads in chunks rather than trusting a size taken earlier, so a file that grows meanwhile still
// stops at `most`. Exactly `most` bytes pass, one more fails. On failure `out` may hold a part of
// the file.
bool readFile(const std::string& path, size_t most, std::vector<uint8_t>& out)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    out.clear();
    uint8_t chunk[1 << 16];
    size_t n;
    bool ok = true;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        if (out.size() + n > most) {
            ok = false;
            break;
        }
        out.insert(out.end(), chunk, chunk + n);
    }
    // fread() returns 0 both at the end of the file and on an error; only ferror() tells a short
    // read from a complete one.
    ok = ok && !std::ferror(f);
    std::fclose(f);
    return ok;
}

// Returns null when the frame or its buffer cannot be had. FFmpeg picks the row alignment, so
// linesize may be larger than the width needs and rows must be stepped by it.
FramePtr allocPicture(AVPixelFormat format, int w, int h)
{
    FramePtr out(av_frame_alloc());
    if (!out)
        return nullptr;
    out->format = format;
    out->width = w;
    out->height = h;
    if (av_frame_get_buffer(out.get(), 0) < 0)
        return nullptr;
    return out;
}

// `in` (any format) as BGRA (alpha) or BGR0 of w x h.
FramePtr convertPicture(const AVFrame* in, int w, int h, bool alpha)
{
    FramePtr out = allocPicture(alpha ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR0, w, h);
    if (!out)
        return nullptr;
    // The metadata comes along too, so an Orientation entry survives the conversion;
    // orientPicture() is what removes it.
    av_frame_copy_props(out.get(), in);
    SwsHolder sws;
    SwsContext* c = sws.get(SwsKey{in->width, in->height, in->format, w, h, out->format,
                                   rgbFlags(SWS_AREA, in->width, in->height, w, h), 1, colourOf(*in), Colour{}});
    if (!c)
        return nullptr;
    // sws_scale() returns the rows it wrote; fewer than h means an incomplete picture, which is
    // dropped.
    const int rows = sws_scale(c, in->data, in->linesize, 0, in->height, out->data, out->linesize);
    return rows == h ? std::move(out) : nullptr;
}

// The size a w x h picture is kept at: at most maxSide a side, its shape kept.
void keptSize(int w, int h, int maxSide, int& kw, int& kh)
{
    kw = w;
    kh = h;
    if (std::max(w, h) <= maxSide)
        return;
    // The longer side sets the scale for both: 4000 x 3000 with maxSide 1920 gives 0.48, so 1920 x
    // 1440. The floor of 1 matters for extreme shapes: 6000 x 1 kept at 1000 would round its
    // height to 0.
    const double s = double(maxSide) / std::max(w, h);
    kw = std::max(1, int(std::lround(w * s)));
    kh = std::max(1, int(std::lround(h * s)));
}

bool hasAlpha(AVPixelFormat format)
{
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    // Palette formats count as having alpha because their palette entries can carry it. An unknown
    // format counts as opaque.
    return desc && ((desc->flags & AV_PIX_FMT_FLAG_ALPHA) || (desc->flags & AV_PIX_FMT_FLAG_PAL));
}

// What a JPEG's segments before its picture data say: whether it is progressive (its
// decoder then holds every coefficient of the whole picture) and its EXIF block.
struct JpegHeader {
    bool progressive = false;
    // Points into the byte vector given to jpegHeader(), starting at the "Exif" signature; valid
    // only while that vector is unchanged. Null when there is no such block.
    const uint8_t* exif = nullptr;
    size_t exifSize = 0;
};

// Walks the marker segments by their lengths without decoding. Damaged or cut-off input ends the
// walk early, and what was found until then is returned. The walk starts at 2, past the
// start-of-image marker.
JpegHeader jpegHeader(const std::vector<uint8_t>& b)
{
    JpegHeader out;
    size_t pos = 2;
    while (pos + 4 <= b.size()) {
        if (b[pos] != 0xFF)
            break;
        const int marker = b[pos + 1];
        // A marker may be preceded by any number of 0xFF fill bytes: step one byte and look again.
        if (marker == 0xFF) {
            ++pos;
            continue;
        }
        // These markers stand alone with no length field; reading one would take the following
        // bytes for a length and lose the place.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            pos += 2;
            continue;
        }
        // End of image or start of scan: compressed data follows, not segments.
        if (marker == 0xD9 || marker == 0xDA)
            break;
        // The length is big-endian and counts its own two bytes: 00 10 is 16, so 14 bytes of data,
        // and the next marker lies 18 bytes on from this one. Below 2 it would make n wrap around.
        const size_t len = size_t(b[pos + 2]) << 8 | b[pos + 3];
        if (len < 2 || pos + 2 + len > b.size())
            break;
        const uint8_t* data = b.data() + pos + 4;
        const size_t n = len - 2;
        // Only the first EXIF block counts. XMP data uses the same marker, so the signature has to
        // be compared.
        if (marker == 0xE1 && !out.exif && n > 6 && std::memcmp(data, "Exif\0\0", 6) == 0) {
            out.exif = data;
            out.exifSize = n;
        }
        // The four progressive frame types: Huffman or arithmetic coded, each plain or
        // differential.
        if (marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE)
            out.progressive = true;
        pos += 2 + len;
    }
    return out;
}

// Returns the EXIF orientation, 1 to 8, and 1 (upright) for anything absent, unreadable or out of
// range. `data` must still begin with the "Exif" signature, which libexif looks for.
int exifOrientation(const uint8_t* data, size_t size)
{
    if (!data || size == 0 || size > 0xFFFF)
        return 1;
    ExifData* ed = exif_data_new_from_data(data, unsigned(size));
    if (!ed)
        return 1;
    int orientation = 1;
    // The entry's type and size are checked before its two bytes are read, since they come from
    // the file. The byte order is the block's own, not the machine's.
    if (ExifEntry* e = exif_content_get_entry(ed->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
        e && e->format == EXIF_FORMAT_SHORT && e->components >= 1 && e->data && e->size >= 2)
        orientation = exif_get_short(e->data, exif_data_get_byte_order(ed));
    exif_data_unref(ed);
    return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

// Lets a unique_ptr<void> own the TurboJPEG handle, so that every early return below destroys it.
struct TjClose {
    void operator()(void* h) const { tjDestroy(h); }
};

// Returns 0 with `out` filled, or an error code. The bounds are checked on the header alone,
// before any picture buffer is allocated.
int readJpeg(const std::string& path, int maxSide, Photo& out)
{
    int64_t fileSize = 0;
    if (!regularFile(path, fileSize))
        return AVERROR(EINVAL);
    // Beyond what any picture within the bounds compresses to.
    constexpr size_t kMostBytes = size_t(1) << 30;
    if (uint64_t(fileSize) > kMostBytes)
        return kErrPixelBudget;
    std::vector<uint8_t> bytes;
    if (!readFile(path, kMostBytes, bytes))
        return AVERROR(EIO);
    std::unique_ptr<void, TjClose> tj(tjInitDecompress());
    if (!tj)
        return AVERROR(ENOMEM);
    int w = 0, h = 0, subsamp = 0, colorspace = 0;
    if (tjDecompressHeader3(tj.get(), bytes.data(), (unsigned long)bytes.size(), &w, &h, &subsamp, &colorspace) != 0 ||
        w <= 0 || h <= 0)
        return AVERROR_INVALIDDATA;
    const JpegHeader header = jpegHeader(bytes);
    // The side limit holds for every JPEG; the pixel budget only for progressive ones, whose
    // coefficients take full-size memory however small the output scale.
    if (std::max(w, h) > kMaxPhotoSide || (header.progressive && int64_t(w) * h > kMaxPixels))
        return kErrPixelBudget;
    // The smallest scale at which the picture still covers what is kept of it.
    int kw = 0, kh = 0;
    keptSize(w, h, maxSide, kw, kh);
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    tjscalingfactor scale{1, 1};
    for (int i = 0; factors && i < count; ++i) {
        const tjscalingfactor f = factors[i];
        if (f.num != 1 || (f.denom & (f.denom - 1)) != 0)
            continue; // 1/2, 1/4, 1/8: the scales the inverse transform does exactly
        // Both sides must still cover the kept size, so that the later step only shrinks. For 4000
        // x 3000 kept at 1920 x 1440, 1/2 gives 2000 x 1500 and is taken; 1/4 gives 1000 x 750 and
        // is not.
        if (TJSCALED(w, f) >= kw && TJSCALED(h, f) >= kh && f.denom > scale.denom)
            scale = f;
    }
    const int sw = TJSCALED(w, scale), sh = TJSCALED(h, scale);
    FramePtr decoded = allocPicture(AV_PIX_FMT_BGR0, sw, sh);
    if (!decoded)
        return AVERROR(ENOMEM);
    // TurboJPEG derives the scale from the sw x sh passed here, so these must come from TJSCALED.
    // BGRX has the byte layout of the frame's BGR0.
    if (tjDecompress2(tj.get(), bytes.data(), (unsigned long)bytes.size(), decoded->data[0], sw, decoded->linesize[0],
                      sh, TJPF_BGRX, TJFLAG_ACCURATEDCT) != 0 &&
        tjGetErrorCode(tj.get()) != TJERR_WARNING) // a damaged stretch is drawn as far as it decodes
        return AVERROR_INVALIDDATA;
    // Has to come before `bytes` is emptied: header.exif points into it.
    const int orientation = exifOrientation(header.exif, header.exifSize);
    bytes = {};
    if (sw != kw || sh != kh)
        decoded = convertPicture(decoded.get(), kw, kh, false);
    if (!decoded)
        return AVERROR(ENOMEM);
    out.frame = orientPicture(std::move(decoded), orientation);
    // Orientations 5 to 8 swap the sides. The size reported is that of the whole upright picture,
    // not of the reduced frame.
    const bool turned = orientation >= 5;
    out.width = turned ? h : w;
    out.height = turned ? w : h;
    out.alpha = false;
    out.codec = "mjpeg";
    return 0;
}

// Deleters for the three libheif objects. In readHeif() they are declared context, handle, image,
// and so released in the reverse order.
struct HeifContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HeifHandleFree {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct HeifImageFree {
    void operator()(heif_image* i) const { heif_image_release(i); }
};

// Decodes the primary image of the file. No orientation is applied here, because libheif's default
// decoding already carries out the file's own rotation and mirroring.
int readHeif(const std::string& path, int maxSide, Photo& out)
{
    int64_t fileSize = 0;
    if (!regularFile(path, fileSize))
        return AVERROR(EINVAL);
    std::unique_ptr<heif_context, HeifContextFree> ctx(heif_context_alloc());
    if (!ctx)
        return AVERROR(ENOMEM);
    if (heif_context_read_from_file(ctx.get(), path.c_str(), nullptr).code != heif_error_Ok)
        return AVERROR_INVALIDDATA;
    heif_image_handle* raw = nullptr;
    if (heif_context_get_primary_image_handle(ctx.get(), &raw).code != heif_error_Ok || !raw)
        return AVERROR_INVALIDDATA;
    std::unique_ptr<heif_image_handle, HeifHandleFree> handle(raw);
    // libheif decodes the whole picture: the engine's pixel budget holds.
    const int w = heif_image_handle_get_width(handle.get()), h = heif_image_handle_get_height(handle.get());
    if (w <= 0 || h <= 0)
        return AVERROR_INVALIDDATA;
    // Widened to 64 bits before multiplying, and checked before the decode that would allocate the
    // picture.
    if (int64_t(w) * h > kMaxPixels)
        return kErrPixelBudget;
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    heif_image* img = nullptr;
    if (heif_decode_image(handle.get(), &img, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr)
                .code != heif_error_Ok ||
        !img)
        return AVERROR_INVALIDDATA;
    std::unique_ptr<heif_image, HeifImageFree> image(img);
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(img, heif_channel_interleaved, &stride);
    const int iw = heif_image_get_width(img, heif_channel_interleaved);
    const int ih = heif_image_get_height(img, heif_channel_interleaved);
    if (!plane || iw <= 0 || ih <= 0)
        return AVERROR_INVALIDDATA;
    // The decoded picture, seen through a frame that borrows its plane.
    FramePtr view(av_frame_alloc());
    if (!view)
        return AVERROR(ENOMEM);
    view->format = alpha ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24;
    view->width = iw;
    view->height = ih;
    view->data[0] = const_cast<uint8_t*>(plane);
    view->linesize[0] = stride;
    int kw = 0, kh = 0;
    keptSize(iw, ih, maxSide, kw, kh);
    out.frame = convertPicture(view.get(), kw, kh, alpha);
    if (!out.frame)
        return AVERROR(ENOMEM);
    out.width = iw;
    out.height = ih;
    out.alpha = alpha;
    out.codec = "heif";
    return 0;
}

} // namespace

// Goes by content, never by the file's extension. None covers unreadable files as well as other
// formats.
PhotoKind photoKind(const std::string& path)
{
    int64_t size = 0;
    if (!regularFile(path, size) || size < 4)
        return PhotoKind::None;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return PhotoKind::None;
    // FFmpeg's probe requires zeroed padding after the data it is given, hence the larger buffer.
    std::vector<uint8_t> buf(kSniffBytes + AVPROBE_PADDING_SIZE, 0);
    const size_t n = std::fread(buf.data(), 1, kSniffBytes, f);
    std::fclose(f);
    if (n >= 3 && buf[0] == 0xFF && buf[1] == 0xD8 && buf[2] == 0xFF) {
        // A motion JPEG stream starts the same way: FFmpeg's probe tells them apart.
        AVProbeData pd{};
        pd.filename = path.c_str();
        pd.buf = buf.data();
        pd.buf_size = int(n);
        const AVInputFormat* fmt = av_probe_input_format(&pd, 1);
        if (!fmt)
            return PhotoKind::Jpeg;
        const size_t len = std::strlen(fmt->name);
        // Single-picture demuxers are "image2" or end in "_pipe", such as "jpeg_pipe"; the stream
        // demuxer "mjpeg" matches neither and yields None.
        const bool picture =
            std::strcmp(fmt->name, "image2") == 0 || (len > 5 && std::strcmp(fmt->name + len - 5, "_pipe") == 0);
        return picture ? PhotoKind::Jpeg : PhotoKind::None;
    }
    // The "ftyp" box type sits at offset 4, after the box size. Many MP4-like files have it too,
    // so libheif must also confirm a brand it supports.
    if (n >= 12 && std::memcmp(buf.data() + 4, "ftyp", 4) == 0 &&
        heif_check_filetype(buf.data(), int(n)) == heif_filetype_yes_supported)
        return PhotoKind::Heif;
    return PhotoKind::None;
}

// `out` is reset first, so nothing of an earlier photo remains in it after a failure.
int readPhoto(const std::string& path, PhotoKind kind, int maxSide, Photo& out)
{
    out = Photo{};
    switch (kind) {
    case PhotoKind::Jpeg: return readJpeg(path, maxSide, out);
    case PhotoKind::Heif: return readHeif(path, maxSide, out);
    case PhotoKind::None: break;
    }
    return AVERROR(EINVAL);
}

// Accepts a null frame. Text that is not a number parses as 0 and so, like any value outside 1 to
// 8, gives 1.
int frameOrientation(const AVFrame* frame)
{
    const AVDictionaryEntry* e = frame ? av_dict_get(frame->metadata, "Orientation", nullptr, 0) : nullptr;
    if (!e || !e->value)
        return 1;
    const long v = std::strtol(e->value, nullptr, 10);
    return v >= 1 && v <= 8 ? int(v) : 1;
}

// Takes the frame over and returns it untouched when it is null or the orientation is 1 or out of
// range. Otherwise the pixels are copied into a new frame, with width and height swapped for 5 to
// 8.
FramePtr orientPicture(FramePtr frame, int orientation)
{
    if (!frame || orientation < 2 || orientation > 8)
        return frame;
    const int w = frame->width, h = frame->height;
    const bool alpha = hasAlpha(AVPixelFormat(frame->format));
    FramePtr in;
    const AVFrame* src = frame.get();
    // The copy below moves whole 32-bit pixels, so other formats are first converted to four bytes
    // a pixel at the same size.
    if (frame->format != AV_PIX_FMT_BGRA && frame->format != AV_PIX_FMT_BGR0) {
        in = convertPicture(frame.get(), w, h, alpha);
        if (!in)
            return frame;
        src = in.get();
    }
    const bool turned = orientation >= 5;
    const int ow = turned ? h : w, oh = turned ? w : h;
    FramePtr out = allocPicture(AVPixelFormat(src->format), ow, oh);
    if (!out)
        return frame;
    av_frame_copy_props(out.get(), frame.get());
    // A null value deletes the entry. Left in place, it would make frameOrientation() ask for the
    // same turn again.
    av_dict_set(&out->metadata, "Orientation", nullptr, 0); // upright now
    const auto at = [&](int x, int y) {
        return reinterpret_cast<const uint32_t*>(src->data[0] + size_t(y) * src->linesize[0])[x];
    };
    for (int y = 0; y < oh; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(out->data[0] + size_t(y) * out->linesize[0]);
        for (int x = 0; x < ow; ++x) {
            // Each case maps an output pixel back to its source. For 6 with a 4 x 3 source the
            // output is 3 x 4, and its top-left pixel comes from at(0, 2), the source's
            // bottom-left.
            switch (orientation) {
            case 2: row[x] = at(w - 1 - x, y); break;              // mirrored
            case 3: row[x] = at(w - 1 - x, h - 1 - y); break;      // half a turn
            case 4: row[x] = at(x, h - 1 - y); break;              // upside down, mirrored
            case 5: row[x] = at(y, x); break;                      // transposed
            case 6: row[x] = at(y, h - 1 - x); break;              // a quarter turn clockwise
            case 7: row[x] = at(w - 1 - y, h - 1 - x); break;      // transverse
            default: row[x] = at(w - 1 - y, x); break;             // 8: a quarter turn anticlockwise
            }
        }
    }
    return out;
}

} // namespace rdve
