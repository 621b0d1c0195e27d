#pragma once
// Zip files with exactly the entries a test names (libzip takes any name as given,
// "../" and absolute names included), for hostile packages.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <vector>

#include <sys/stat.h>
#include <zip.h>

namespace rwtest {

struct ZipEntry {
    QString name;
    QByteArray data;
    bool symlink = false;
};

inline bool writeZip(const QString& path, const std::vector<ZipEntry>& entries)
{
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za)
        return false;
    std::vector<QByteArray> keep;
    keep.reserve(entries.size());
    for (const ZipEntry& e : entries) {
        keep.push_back(e.data);
        zip_source_t* src = zip_source_buffer(za, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
        const zip_int64_t idx = zip_file_add(za, e.name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
        if (idx < 0) {
            zip_source_free(src);
            zip_discard(za);
            return false;
        }
        if (e.symlink)
            zip_file_set_external_attributes(za, zip_uint64_t(idx), 0, ZIP_OPSYS_UNIX, zip_uint32_t(S_IFLNK | 0777) << 16);
    }
    return zip_close(za) == 0;
}

} // namespace rwtest
