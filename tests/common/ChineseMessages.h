#pragma once
// The editor's Chinese messages, installed while this lives, as the editor installs them
// at its start. The test program is given RW_TRANSLATIONS_QM, the compiled translation.
#include <QCoreApplication>
#include <QString>
#include <QTranslator>

namespace rwtest {

class ChineseMessages {
public:
    ChineseMessages()
    {
        m_ok = m_translator.load(QStringLiteral(RW_TRANSLATIONS_QM)) && QCoreApplication::installTranslator(&m_translator);
    }
    ~ChineseMessages() { QCoreApplication::removeTranslator(&m_translator); }
    bool ok() const { return m_ok; }

private:
    QTranslator m_translator;
    bool m_ok = false;
};

} // namespace rwtest
