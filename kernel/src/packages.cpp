/*
 * Reads filter and transition packages from disk and turns their shader text into complete
 * fragment shaders. A path is either a JSON description that names a file in its own folder, or
 * the shader itself; a grey-image transition is decoded as a picture instead. A loader returns
 * null when a file cannot be read or a description is unusable. A shader text without the needed
 * entry point still gives a package, with the reason in shader.error.
 */
#include "packages.h"

#include "decoder.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sys/stat.h>

namespace rdve {

namespace fs = std::filesystem;

bool readPackageText(const std::string& path, size_t cap, std::string& out)
{
    // The text in out counts only when this returns true. A file of exactly cap bytes is accepted,
    // and an empty file succeeds with an empty text.
    out.clear();
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || size_t(st.st_size) > cap)
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.resize(size_t(st.st_size));
    in.read(out.data(), std::streamsize(out.size()));
    // A short count means the file shrank after stat; a byte left over means it grew.
    if (size_t(in.gcount()) != out.size() || in.peek() != std::ifstream::traits_type::eof())
        return false; // changed while read
    return true;
}

bool fileInFolder(const std::string& dir, const std::string& name, std::string& out)
{
    if (name.empty() || name.find('\0') != std::string::npos)
        return false;
    const fs::path rel(name);
    if (rel.is_absolute() || rel.has_root_name() || rel.has_root_directory())
        return false;
    // A part equal to ".." is refused even where the path would stay inside: "sub/../a.glsl"
    // fails, while "sub/a.glsl" in "/p" gives "/p/sub/a.glsl". Only the text is judged here;
    // whether the file exists is left to the caller.
    for (const auto& part : rel)
        if (part == "..")
            return false;
    out = (fs::path(dir) / rel).lexically_normal().string();
    return true;
}

namespace {

// Where a shader's own leading directives (#version, #extension) end, and whether it is
// GLSL ES 3.00 or later.
size_t headerEnd(const std::string& src, bool& es3, bool& hasVersion)
{
    es3 = false;
    hasVersion = false;
    // end moves only past a directive, while pos also passes blanks and comments. A text that
    // opens with a comment and has no directive therefore gives 0, and comments between the last
    // directive and the code stay with the body.
    size_t pos = 0, end = 0;
    while (pos < src.size()) {
        size_t eol = src.find('\n', pos);
        if (eol == std::string::npos)
            eol = src.size();
        const std::string line = src.substr(pos, eol - pos);
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line.compare(first, 2, "//") == 0) {
            pos = eol + 1;
            continue; // blank lines and comments before the directives
        }
        if (line.compare(first, 8, "#version") == 0) {
            hasVersion = true;
            // "#version 300 es" sets es3; "#version 100" and a version without "es" do not.
            es3 = line.find("es", first + 8) != std::string::npos && line.find("100", first + 8) == std::string::npos;
        } else if (line.compare(first, 10, "#extension") != 0) {
            break;
        }
        pos = eol + 1;
        // A last line without a newline puts pos one past the text, so the offset is capped to
        // stay valid for substr and insert.
        end = std::min(pos, src.size());
    }
    return end;
}

// GLSL ES gives float no default precision in fragment shaders, and highp is optional there in
// version 1.00, hence the test of the macro.
const char* kPrecision = "#ifdef GL_FRAGMENT_PRECISION_HIGH\nprecision highp float;\n#else\n"
                         "precision mediump float;\n#endif\n";

bool namesPrecision(const std::string& src)
{
    static const std::regex re(R"(\bprecision\s+(lowp|mediump|highp)\s+float\b)");
    return std::regex_search(src, re);
}

} // namespace

ShaderText filterShader(const std::string& source)
{
    ShaderText t;
    bool hasVersion = false;
    const size_t head = headerEnd(source, t.es3, hasVersion);
    static const std::regex mainRe(R"(\bvoid\s+main\s*\()");
    if (!std::regex_search(source, mainRe)) {
        t.error = "the shader has no main()";
        return t;
    }
    t.fragment = source;
    // The insertion goes after the header because GLSL ES wants #version first and #extension
    // ahead of ordinary code. A source that sets its own float precision stays as it is.
    if (!namesPrecision(source))
        t.fragment.insert(head, std::string(kPrecision) + "#line " + std::to_string(1) + "\n");
    return t;
}

ShaderText transitionShader(const std::string& source)
{
    static const std::regex mainRe(R"(\bvoid\s+main\s*\()"), transRe(R"(\bvec4\s+transition\s*\()");
    // A source with its own main() is taken as complete: it gets none of the uniforms or helper
    // functions written below and must declare what it uses.
    if (std::regex_search(source, mainRe))
        return filterShader(source);
    ShaderText t;
    if (!std::regex_search(source, transRe)) {
        t.error = "the shader defines neither transition() nor main()";
        return t;
    }
    bool hasVersion = false;
    const size_t head = headerEnd(source, t.es3, hasVersion);
    std::string header = source.substr(0, head), body = source.substr(head);
    // The source's line has to go, since a second #version would not compile. For "#version 300
    // es" followed by a newline, eol - v is 15 and 16 characters are erased, newline included.
    // Without es3 no version line is written, which means GLSL ES 1.00.
    if (hasVersion) { // the engine writes its own #version line first
        const size_t v = header.find("#version");
        const size_t eol = header.find('\n', v);
        header.erase(v, eol == std::string::npos ? std::string::npos : eol - v + 1);
    }
    std::string& f = t.fragment;
    if (t.es3)
        f = "#version 300 es\n";
    // What is left of the header, such as #extension lines, must come before the precision
    // statement and the declarations.
    f += header;
    f += kPrecision;
    f += t.es3 ? "in vec2 textureCoordinate;\nout vec4 rdveFragColor;\n" : "varying vec2 textureCoordinate;\n";
    f += "uniform sampler2D from;\nuniform sampler2D to;\nuniform float progress;\nuniform float ratio;\n"
         "uniform vec2 resolution;\n";
    // The two helpers hide the language version from transition(): ES 3.00 samples with texture,
    // ES 1.00 with texture2D.
    const char* sample = t.es3 ? "texture" : "texture2D";
    f += std::string("vec4 getFromColor(vec2 uv) { return ") + sample + "(from, uv); }\n";
    f += std::string("vec4 getToColor(vec2 uv) { return ") + sample + "(to, uv); }\n";
    f += "#line 1\n";
    f += body;
    f += t.es3 ? "\nvoid main() { rdveFragColor = transition(textureCoordinate); }\n"
               : "\nvoid main() { gl_FragColor = transition(textureCoordinate); }\n";
    return t;
}

bool isPlainCrossFade(const std::string& source)
{
    // Without comments, preprocessor lines, precision statements and blanks, the whole
    // text must be: vec4 transition(vec2 uv) { return mix(getFromColor(uv), getToColor(uv), progress); }
    static const std::regex comments(R"(//[^\n]*|/\*[\s\S]*?\*/)"), directives(R"((^|\n)\s*#[^\n]*)"),
        precision(R"(\bprecision\s+\w+\s+\w+\s*;)"), blanks(R"(\s+)"),
        fade(R"(vec4transition\(vec2(\w+)\)\{returnmix\(getFromColor\(\1\),getToColor\(\1\),progress\);\})");
    // The order matters: directives are found by their line ends and precision statements by the
    // blanks between their words, so blanks go last. The back-reference then demands one parameter
    // name throughout: with p in all three places the text matches, while swapped pictures or an
    // eased progress do not.
    std::string s = std::regex_replace(source, comments, " ");
    s = std::regex_replace(s, directives, "\n");
    s = std::regex_replace(s, precision, " ");
    s = std::regex_replace(s, blanks, "");
    return std::regex_match(s, fade);
}

namespace {

bool endsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

nlohmann::json readConfig(const std::string& path)
{
    std::string text;
    if (!readPackageText(path, kConfigMaxBytes, text))
        return nullptr;
    // The last argument turns exceptions off: malformed text gives a discarded value, which is no
    // object and so ends as null like an unreadable file.
    auto j = nlohmann::json::parse(text, nullptr, false);
    return j.is_object() ? j : nlohmann::json();
}

std::string stringOf(const nlohmann::json& j, const char* key)
{
    // A missing key and a value of another type both read as empty. For a file name that is enough
    // to fail the load, as fileInFolder refuses an empty name.
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

std::shared_ptr<const FilterPackage> loadFilterPackage(const std::string& path)
{
    auto pkg = std::make_shared<FilterPackage>();
    pkg->path = path;
    std::string source;
    if (endsWith(path, ".json")) {
        const nlohmann::json cfg = readConfig(path);
        if (!cfg.is_object())
            return nullptr;
        const std::string type = stringOf(cfg, "type"), file = stringOf(cfg, "file");
        std::string named;
        if (!fileInFolder(fs::path(path).parent_path().string(), file, named))
            return nullptr;
        if (type == "shader") {
            if (!readPackageText(named, kShaderMaxBytes, source))
                return nullptr;
        } else if (type == "overlay") {
            // The overlay is only checked to be a regular file here, not opened, and the package
            // returns without any shader text.
            struct stat st {};
            if (::stat(named.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
                return nullptr;
            pkg->kind = FilterPackage::Kind::Overlay;
            pkg->overlayFile = named;
            const std::string blend = stringOf(cfg, "blend");
            // A missing or unknown blend leaves both flags false, so blendGiven tells an explicit
            // "normal" from no choice.
            pkg->blendGiven = blend == "screen" || blend == "normal";
            pkg->screen = blend == "screen";
            if (auto it = cfg.find("loop"); it != cfg.end() && it->is_boolean())
                pkg->loop = it->get<bool>();
            return pkg;
        } else {
            return nullptr;
        }
    } else if (!readPackageText(path, kShaderMaxBytes, source)) {
        return nullptr;
    }
    pkg->shader = filterShader(source);
    if (!pkg->shader.error.empty())
        std::fprintf(stderr, "rdve: filter %s: %s; the picture passes through\n", path.c_str(), pkg->shader.error.c_str());
    return pkg;
}

std::shared_ptr<const std::vector<uint8_t>> TransitionPackage::greyAt(int w, int h) const
{
    // The lock is held through the scaling too, so threads asking for the same size wait and share
    // one result. Only the last size is kept; a caller's pointer stays valid after another size
    // replaces it.
    std::lock_guard lk(mtx_);
    if (scaled_ && sw_ == w && sh_ == h)
        return scaled_;
    Image s;
    FrameScaler scaler(1);
    auto out = std::make_shared<std::vector<uint8_t>>(size_t(w) * size_t(h), 0);
    // The loader made the three colour bytes equal, so one of them is the grey value. If scaling
    // fails, the map stays all zero and is cached like that.
    if (grey.w > 0 && scaler.scale(grey, s, w, h))
        for (size_t i = 0; i < out->size(); ++i)
            (*out)[i] = s.px[i * 4 + 1];
    scaled_ = out;
    sw_ = w;
    sh_ = h;
    return scaled_;
}

std::shared_ptr<const TransitionPackage> loadTransitionPackage(const std::string& path, bool shader)
{
    auto pkg = std::make_shared<TransitionPackage>();
    pkg->path = path;
    if (!shader) {
        constexpr int kMaxSide = 2048;
        pkg->kind = TransitionPackage::Kind::Grey;
        auto dec = VideoDecoder::open(path, 1);
        if (!dec)
            return nullptr;
        const AVFrame* f = dec->frameAt(0);
        if (!f || f->width <= 0 || f->height <= 0)
            return nullptr;
        // Only shrinks: 4096 x 2048 gives k = 0.5 and 2048 x 1024. A very thin picture could round
        // to 0, hence the lower bound of 1.
        const double k = std::min(1.0, double(kMaxSide) / std::max(f->width, f->height));
        const int w = std::max(1, int(std::lround(f->width * k))), h = std::max(1, int(std::lround(f->height * k)));
        Image& g = pkg->grey;
        g.resize(w, h);
        FrameScaler scaler(1);
        if (!scaler.scale(f, 0, 0, f->width, f->height, w, h, g.px.data(), w * 4))
            return nullptr;
        for (size_t i = 0; i < g.px.size(); i += 4) {
            // The weights add up to 256, so the shift divides by their sum and 128 rounds. Full
            // red gives (255 * 77 + 128) >> 8 = 77, and white stays 255.
            const uint8_t y = uint8_t((g.px[i + 2] * 77 + g.px[i + 1] * 150 + g.px[i] * 29 + 128) >> 8);
            g.px[i] = g.px[i + 1] = g.px[i + 2] = y;
            g.px[i + 3] = 255;
        }
        return pkg;
    }
    std::string source;
    if (endsWith(path, ".json")) {
        const nlohmann::json cfg = readConfig(path);
        if (!cfg.is_object())
            return nullptr;
        std::string named;
        if (!fileInFolder(fs::path(path).parent_path().string(), stringOf(cfg, "shader"), named) ||
            !readPackageText(named, kShaderMaxBytes, source))
            return nullptr;
        // Entries that are not numbers, booleans included, are skipped without failing the
        // package.
        if (auto it = cfg.find("params"); it != cfg.end() && it->is_object())
            for (const auto& [name, value] : it->items())
                if (value.is_number())
                    pkg->params.emplace_back(name, value.get<float>());
    } else if (!readPackageText(path, kShaderMaxBytes, source)) {
        return nullptr;
    }
    pkg->shader = transitionShader(source);
    // The test needs the source as read: the finished shader also holds declarations and a main(),
    // which would never match.
    if (pkg->shader.error.empty() && isPlainCrossFade(source))
        pkg->kind = TransitionPackage::Kind::Fade;
    if (!pkg->shader.error.empty())
        std::fprintf(stderr, "rdve: transition %s: %s; drawn as a cross-fade\n", path.c_str(), pkg->shader.error.c_str());
    return pkg;
}

} // namespace rdve
