/*
 * Keeps settings in one QSettings store that several threads can share, with one mutex held around
 * each access. The typed getters and setters do not lock for themselves: they go through
 * objectForKey() and setObject(), which do, so the non-recursive mutex is taken once per call.
 * With an application object present the store lives in the main thread, and its deferred flush
 * takes the same mutex. The getters convert loosely, because an INI file gives back text for a
 * stored number or boolean.
 */
#include "UserDefaults.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSettings>

namespace {
// QSettings flushes itself on a posted event in its own thread; take the
// store's lock there too so a flush never overlaps a write from another thread.
class LockedSettings : public QSettings {
public:
    // The mutex is held by reference and must outlive this object; UserDefaults declares m_mutex
    // before m_settings, so the settings are destroyed first.
    LockedSettings(std::mutex& mutex)
        : QSettings(), m_mutex(mutex) {}
    LockedSettings(std::mutex& mutex, const QString& file)
        : QSettings(file, QSettings::IniFormat), m_mutex(mutex) {}

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::UpdateRequest) {
            // Other threads' reads and writes wait here while the file is written.
            std::lock_guard lock(m_mutex);
            sync();
            return true;
        }
        return QSettings::event(e);
    }

private:
    std::mutex& m_mutex;
};
} // namespace

UserDefaults& UserDefaults::standard()
{
    // Initialization of a local static is thread-safe, so threads racing to the first call get one
    // store.
    static UserDefaults defaults;
    return defaults;
}

namespace {
// Let the store flush itself from the main thread's event loop even when it
// was first made on a worker thread (which may have no event loop).
void moveToMainThread(QSettings* settings)
{
    auto* app = QCoreApplication::instance();
    // moveToThread() must be called from the thread the object lives in, which holds because the
    // constructor has just made it. With no application object the store stays in the creating
    // thread.
    if (app && settings->thread() != app->thread())
        settings->moveToThread(app->thread());
}
} // namespace

UserDefaults::UserDefaults()
    : m_settings(std::make_unique<LockedSettings>(m_mutex))
{
    moveToMainThread(m_settings.get());
}

UserDefaults::UserDefaults(const QString& iniFile)
    : m_settings(std::make_unique<LockedSettings>(m_mutex, iniFile))
{
    moveToMainThread(m_settings.get());
}

UserDefaults::~UserDefaults()
{
    std::lock_guard lock(m_mutex);
    if (m_settings)
        m_settings->sync();
}

bool UserDefaults::contains(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    return m_settings->contains(key);
}

QVariant UserDefaults::objectForKey(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    return m_settings->value(key);
}

void UserDefaults::setObject(const QString& key, const QVariant& value)
{
    std::lock_guard lock(m_mutex);
    // An invalid value removes the key, matching objectForKey(), which answers an invalid QVariant
    // for an absent one.
    if (!value.isValid())
        m_settings->remove(key);
    else
        m_settings->setValue(key, value);
}

void UserDefaults::removeObjectForKey(const QString& key)
{
    std::lock_guard lock(m_mutex);
    m_settings->remove(key);
}

QStringList UserDefaults::allKeys() const
{
    std::lock_guard lock(m_mutex);
    return m_settings->allKeys();
}

bool UserDefaults::boolForKey(const QString& key, bool defaultValue) const
{
    const QVariant v = objectForKey(key);
    if (!v.isValid())
        return defaultValue;
    // QVariant's own toBool() takes text such as "no" or "0.0" for true, so text is parsed here.
    // "Yes" and "2" give true; "0.0", "no" and "on" give false, whatever defaultValue is.
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toLower();
        if (s == QLatin1String("true") || s == QLatin1String("yes"))
            return true;
        bool ok = false;
        const double d = s.toDouble(&ok);
        return ok && d != 0.0;
    }
    return v.toBool();
}

int64_t UserDefaults::integerForKey(const QString& key, int64_t defaultValue) const
{
    const QVariant v = objectForKey(key);
    if (!v.isValid())
        return defaultValue;
    bool ok = false;
    // The integer conversion comes first because a double cannot hold every 64-bit value. The text
    // "3.7" fails it, goes through double and is cut to 3.
    const qlonglong n = v.toLongLong(&ok);
    if (ok)
        return n;
    const double d = v.toDouble(&ok);
    return ok ? int64_t(d) : defaultValue;
}

double UserDefaults::doubleForKey(const QString& key, double defaultValue) const
{
    const QVariant v = objectForKey(key);
    if (!v.isValid())
        return defaultValue;
    bool ok = false;
    const double d = v.toDouble(&ok);
    // A value that is present but not numeric falls back just as an absent one does.
    return ok ? d : defaultValue;
}

QString UserDefaults::stringForKey(const QString& key, const QString& defaultValue) const
{
    const QVariant v = objectForKey(key);
    return v.isValid() ? v.toString() : defaultValue;
}

QByteArray UserDefaults::dataForKey(const QString& key) const
{
    // An absent key and a stored empty value both give an empty array; contains() tells them
    // apart.
    return objectForKey(key).toByteArray();
}

QStringList UserDefaults::stringListForKey(const QString& key) const
{
    const QVariant v = objectForKey(key);
    if (!v.isValid())
        return {};
    // An INI file reads a list of one string back as plain text.
    if (v.typeId() == QMetaType::QString)
        return {v.toString()};
    return v.toStringList();
}

QVariantMap UserDefaults::dictionaryForKey(const QString& key) const
{
    return objectForKey(key).toMap();
}

void UserDefaults::setBool(const QString& key, bool value) { setObject(key, value); }
// Where int64_t is long, QVariant has no exact constructor for it and the call would be ambiguous
// without the cast.
void UserDefaults::setInteger(const QString& key, int64_t value) { setObject(key, qlonglong(value)); }
void UserDefaults::setDouble(const QString& key, double value) { setObject(key, value); }
void UserDefaults::setString(const QString& key, const QString& value) { setObject(key, value); }
void UserDefaults::setData(const QString& key, const QByteArray& value) { setObject(key, value); }
void UserDefaults::setStringList(const QString& key, const QStringList& value) { setObject(key, value); }
void UserDefaults::setDictionary(const QString& key, const QVariantMap& value) { setObject(key, value); }

bool UserDefaults::synchronize()
{
    std::lock_guard lock(m_mutex);
    // Counts calls, including those whose write fails.
    ++m_synchronizeCount;
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

int64_t UserDefaults::synchronizeCount() const
{
    std::lock_guard lock(m_mutex);
    return m_synchronizeCount;
}

QString UserDefaults::fileName() const
{
    std::lock_guard lock(m_mutex);
    return m_settings->fileName();
}
