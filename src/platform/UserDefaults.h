#pragma once
// Typed per-user settings over QSettings, safe to use from any thread.
//
// `standard()` uses the application's settings: call AppIdentity::apply()
// before its first use, as the names are read once. A store over a given INI
// file can be made for tools and tests. Changes are visible at once in the
// process and written to disk from the main thread's event loop, by
// synchronize(), or when the store is destroyed.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <cstdint>
#include <memory>
#include <mutex>

class QSettings;

class UserDefaults {
public:
    static UserDefaults& standard();

    UserDefaults();                                // the application's settings
    explicit UserDefaults(const QString& iniFile); // a settings file of its own
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    bool contains(const QString& key) const;
    QVariant objectForKey(const QString& key) const;  // invalid QVariant when absent
    void setObject(const QString& key, const QVariant& value);
    void removeObjectForKey(const QString& key);
    QStringList allKeys() const;

    bool boolForKey(const QString& key, bool defaultValue = false) const;
    int64_t integerForKey(const QString& key, int64_t defaultValue = 0) const;
    double doubleForKey(const QString& key, double defaultValue = 0.0) const;
    QString stringForKey(const QString& key, const QString& defaultValue = {}) const;
    QByteArray dataForKey(const QString& key) const;
    QStringList stringListForKey(const QString& key) const;
    QVariantMap dictionaryForKey(const QString& key) const;

    void setBool(const QString& key, bool value);
    void setInteger(const QString& key, int64_t value);
    void setDouble(const QString& key, double value);
    void setString(const QString& key, const QString& value);
    void setData(const QString& key, const QByteArray& value);
    void setStringList(const QString& key, const QStringList& value);
    void setDictionary(const QString& key, const QVariantMap& value);

    // Writes pending changes to disk and reads changes made by others.
    // Answers false when the store could not be written.
    bool synchronize();
    // How many times synchronize() ran on this store (a figure for tests and
    // benchmarks of how often the settings file is rewritten).
    int64_t synchronizeCount() const;

    // Where the settings live (a file path on this platform).
    QString fileName() const;

private:
    mutable std::mutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
    int64_t m_synchronizeCount = 0;
};
