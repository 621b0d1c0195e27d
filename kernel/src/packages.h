// Transition, filter and effect packages: reading them (as data: size-capped, files
// named by a config.json kept inside its folder) and turning their shaders into the
// complete fragment shaders the GL runner compiles.
//
// Forms:
// - Filter: a ".frag" file, a whole fragment shader reading `inputImageTexture` at
//   `textureCoordinate`, with the uniforms `resolution`, `time` (seconds from the
//   filter's start) and `progress` (0 -> 1 over its span).
// - Effect: a "config.json" {"type": "shader" | "overlay", "file", "blend": "screen" |
//   "normal", "loop"}: a shader is a filter; an overlay is a picture or video drawn over
//   the frame with that blend, looping or shown once.
// - Transition: a ".frag" defining `vec4 transition(vec2 uv)` with `getFromColor`,
//   `getToColor`, `progress` and `ratio` (the engine adds the rest), or a whole shader
//   with its own `main` reading the samplers `from` and `to`, `progress` and
//   `resolution`; or a "config.json" {"shader": "x.frag", "params": {"name": value}}
//   whose float params set the shader's uniforms of those names.
// - Grey-image transition: a picture; a pixel shows the incoming scene where its grey
//   is below the progress.
// Sources without `#version` are GLSL ES 1.00.
#pragma once

#include "picture.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace rdve {

constexpr size_t kShaderMaxBytes = 256 * 1024;
constexpr size_t kConfigMaxBytes = 64 * 1024;

// Reads a regular file of at most `cap` bytes. False when missing, unreadable or larger.
bool readPackageText(const std::string& path, size_t cap, std::string& out);
// The file `name` given by a config.json in folder `dir`: a relative path that stays in
// the folder (no "..", no absolute path). False otherwise.
bool fileInFolder(const std::string& dir, const std::string& name, std::string& out);

// A shader ready for the GL runner.
struct ShaderText {
    std::string fragment; // complete fragment shader; empty = not usable (see error)
    bool es3 = false;
    std::string error;
};
// A filter's whole shader: a float precision added when the source names none.
ShaderText filterShader(const std::string& source);
// A transition in either form, with its params' uniforms declared by the source.
ShaderText transitionShader(const std::string& source);
// True when source is a transition() that only mixes the two pictures by progress: the
// CPU cross-fade draws it without GL.
bool isPlainCrossFade(const std::string& source);

struct FilterPackage {
    enum class Kind { Shader, Overlay } kind = Kind::Shader;
    std::string path;
    ShaderText shader;        // Shader
    std::string overlayFile;  // Overlay: the picture or video
    bool screen = false;      // Overlay: screen blend (else normal)
    bool blendGiven = false;  // Overlay: the config named a blend
    bool loop = true;         // Overlay: repeat over the span
};
// Null when the package cannot be read (missing, unreadable, over the cap, a config
// that names no usable file or one outside its folder). A shader that does not build
// is found only when it runs: the filter then passes the picture through.
std::shared_ptr<const FilterPackage> loadFilterPackage(const std::string& path);

class TransitionPackage {
public:
    enum class Kind { Shader, Grey, Fade } kind = Kind::Shader; // Fade: a shader that is a plain cross-fade
    std::string path;
    ShaderText shader;                                  // Shader
    std::vector<std::pair<std::string, float>> params;  // Shader: float uniforms
    // Grey: the grey picture scaled to w x h (one byte a pixel), made once per size.
    std::shared_ptr<const std::vector<uint8_t>> greyAt(int w, int h) const;

    Image grey; // Grey: the decoded picture (its B = G = R = grey), at most 2048 px a side

private:
    mutable std::mutex mtx_;
    mutable int sw_ = 0, sh_ = 0;
    mutable std::shared_ptr<const std::vector<uint8_t>> scaled_;
};
// shader: the path is a shader package (".frag" or "config.json"), else a grey picture.
// Null when it cannot be read or decoded.
std::shared_ptr<const TransitionPackage> loadTransitionPackage(const std::string& path, bool shader);

} // namespace rdve
