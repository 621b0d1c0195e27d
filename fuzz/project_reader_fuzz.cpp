// Feeds arbitrary bytes to the project-file reader. Whatever it accepts must
// write out as a text that reads back to the same text.
#include "KFProjectModel.h"
#include "ProjectFileReader.h"
#include "ProjectFileWriter.h"

#include <cstdio>
#include <cstdlib>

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
