// Feeds arbitrary bytes to the project-file reader. Whatever it accepts must
// write out as a text that reads back to the same text, and keep every key it
// was given on every record: the header, the lines, the items, their
// transitions, rectangles, regions and text layers (known or not).
#include "KFProjectModel.h"
#include "ProjectFileReader.h"
#include "ProjectFileWriter.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>

namespace {

using json = nlohmann::json;

// Every key of `in` with a value is a key of `out` (an empty text-layer list is
// left out of the file, as the writer leaves it).
bool keysKept(const json& in, const json& out, const char* where)
{
    for (auto it = in.begin(); it != in.end(); ++it) {
        if (it.value().is_null() || (it.key() == "TextParam" && it.value().empty()))
            continue;
        if (!out.contains(it.key())) {
            std::fprintf(stderr, "the key %s of %s was not written back\n", it.key().c_str(), where);
            return false;
        }
    }
    return true;
}

bool everyKeyKept(const QByteArray& input, const QByteArray& written)
{
    const json in = json::parse(input.constData(), input.constData() + input.size());
    const json out = json::parse(written.constData(), written.constData() + written.size());
    if (!keysKept(in, out, "the header"))
        return false;
    const json* lines = in.contains("TimeLine") && in["TimeLine"].is_array() ? &in["TimeLine"] : nullptr;
    for (size_t l = 0; lines && l < lines->size(); ++l) {
        const json& line = (*lines)[l];
        if (!keysKept(line, out.at("TimeLine").at(l), "a line"))
            return false;
        const json* items = line.contains("MaterialList") && line["MaterialList"].is_array() ? &line["MaterialList"] : nullptr;
        for (size_t i = 0; items && i < items->size(); ++i) {
            const json& item = (*items)[i];
            const json& written = out.at("TimeLine").at(l).at("MaterialList").at(i);
            if (!keysKept(item, written, "an item"))
                return false;
            for (const char* key : {"Trans", "rcMediaPos", "rcCrop"})
                if (item.contains(key) && item[key].is_object() && !keysKept(item[key], written.at(key), key))
                    return false;
            for (const char* key : {"Scale", "MosaicList", "DelogoList", "TextParam"}) {
                const json* entries = item.contains(key) && item[key].is_array() ? &item[key] : nullptr;
                for (size_t e = 0; entries && e < entries->size(); ++e) {
                    const json& entry = (*entries)[e];
                    const json& out = written.at(key).at(e);
                    if (!keysKept(entry, out, key))
                        return false;
                    if (entry.contains("rcTextPos") && entry["rcTextPos"].is_object()
                        && !keysKept(entry["rcTextPos"], out.at("rcTextPos"), "rcTextPos"))
                        return false;
                }
            }
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto read = ProjectFileReader::parse(input);
    if (!read.ok()) {
        if (read.errorMessage.isEmpty())
            std::abort(); // a failure without a message
        return 0;
    }
    const QByteArray once = ProjectFileWriter::toText(*read.model);
    if (!everyKeyKept(input, once))
        std::abort();
    const auto again = ProjectFileReader::parse(once);
    if (!again.ok()) {
        std::fprintf(stderr, "written text does not read back: %s\n", qPrintable(again.errorMessage));
        std::abort();
    }
    if (ProjectFileWriter::toText(*again.model) != once) {
        std::fprintf(stderr, "write, read, write changed the text\n");
        std::abort();
    }
    KFPVE::orderLines(*again.model);
    for (const auto& line : again.model->TimeLine) {
        if (line->LineType >= 7)
            std::abort();
    }
    return 0;
}
