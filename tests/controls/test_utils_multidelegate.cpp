/*
 * Exercises MultiDelegate, an ordered list of QObjects that passes a named call on to those that
 * have the method, and Manager, which sends track info through such a list. The Listener objects
 * append to the shared g_calls, from which the tests read who was called, in what order and with
 * what arguments. A test that reads g_calls must clear it first, because it keeps its entries from
 * one test to the next.
 */
#include "MultiDelegate.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {
std::vector<QString> g_calls;

// Its methods are invokable so that they can be found by name at run time. Q_OBJECT in a .cpp file
// needs the .moc include at the end.
class Listener : public QObject {
    Q_OBJECT
public:
    explicit Listener(QString tag) : m_tag(std::move(tag)) {}
    Q_INVOKABLE void getFileWithTrackInfo(QVariant info, int PointStatus)
    {
        g_calls.push_back(m_tag + ":" + info.toString() + ":" + QString::number(PointStatus));
    }
    // The result depends on the tag's length, so it shows which listener gave it.
    Q_INVOKABLE int answer(int x) { g_calls.push_back(m_tag); return x + m_tag.size(); }

private:
    QString m_tag;
};

// Has none of the forwarded methods, so it fills a place in the list without answering.
class Deaf : public QObject {
    Q_OBJECT
};

// An entry whose object has been destroyed is listed as "-".
QStringList names(const MultiDelegate& md)
{
    QStringList out;
    for (QObject* o : md.delegates())
        out << (o ? o->objectName() : QString("-"));
    return out;
}
} // namespace

TEST(MultiDelegate, InsertionOrder)
{
    QObject a, b, c, d, x;
    a.setObjectName("A"); b.setObjectName("B"); c.setObjectName("C"); d.setObjectName("D");
    MultiDelegate md;
    md.addDelegate(&a);
    md.addDelegate(&b);
    md.addDelegateBefore(&c, &x);  // absent: at the end
    EXPECT_EQ(names(md), QStringList({"A", "B", "C"}));
    md.addDelegateAfter(&d, &x);  // absent: at the front
    EXPECT_EQ(names(md), QStringList({"D", "A", "B", "C"}));
    md.addDelegateBefore(&x, &b);
    // Naming x after it was added still works, because names() reads each object's name when it is
    // called.
    x.setObjectName("X");
    EXPECT_EQ(names(md), QStringList({"D", "A", "X", "B", "C"}));
    md.addDelegateAfter(&b, &c);  // duplicates are allowed
    EXPECT_EQ(names(md), QStringList({"D", "A", "X", "B", "C", "B"}));
    // The list is D, A, X, B, C, B, so the first B is at index 3.
    EXPECT_EQ(md.indexOfDelegate(&b), 3);
    md.removeDelegate(&b);  // the first one only
    EXPECT_EQ(names(md), QStringList({"D", "A", "X", "C", "B"}));
    EXPECT_EQ(md.indexOfDelegate(nullptr), MultiDelegate::NotFound);
    md.removeAllDelegates();
    EXPECT_EQ(md.count(), 0);
}

TEST(MultiDelegate, ForwardsToAnsweringDelegatesInOrder)
{
    g_calls.clear();
    Listener a("A"), c("C");
    Deaf b;
    MultiDelegate md({&a, &b, &c});
    EXPECT_TRUE(md.respondsToSelector("getFileWithTrackInfo(QVariant,int)"));
    EXPECT_TRUE(md.respondsToSelector("deleteLater()"));  // the proxy's own
    EXPECT_FALSE(md.respondsToSelector("nothing()"));
    // The result is the number of delegates that answered: two of the three, as b is passed over.
    EXPECT_EQ(md.forward("getFileWithTrackInfo", QVariant("info"), 3), 2);
    EXPECT_EQ(g_calls, (std::vector<QString>{"A:info:3", "C:info:3"}));

    // A result comes from the last delegate called.
    g_calls.clear();
    Listener longer("LONG");
    md.addDelegate(&longer);
    // 10 plus the four letters of "LONG" is 14, while A and C would each give 11.
    EXPECT_EQ(md.forwardWithResult<int>("answer", 10), 14);
    EXPECT_EQ(g_calls, (std::vector<QString>{"A", "C", "LONG"}));
}

TEST(MultiDelegate, DestroyedDelegatesLeaveEmptyEntriesUntilCompacted)
{
    g_calls.clear();
    Listener a("A");
    auto gone = std::make_unique<Listener>("G");
    MultiDelegate md({&a, gone.get()});
    // Destroying the object empties its entry but keeps its place, so the count stays 2 until the
    // next forward.
    gone.reset();
    EXPECT_EQ(md.count(), 2);
    EXPECT_EQ(md.delegates()[1], nullptr);
    EXPECT_EQ(md.liveDelegates().size(), 1);
    md.forward("getFileWithTrackInfo", QVariant("i"), 1);
    EXPECT_EQ(md.count(), 1);  // forwarding compacted the list
    EXPECT_EQ(g_calls, (std::vector<QString>{"A:i:1"}));
}

TEST(MultiDelegate, UnansweredCallsRaiseUnlessSilent)
{
    MultiDelegate md;
    EXPECT_THROW(md.forward("getFileWithTrackInfo", QVariant(), 0), UnrecognizedSelectorError);
    Deaf deaf;
    md.addDelegate(&deaf);
    // A list whose delegates all lack the method raises just as an empty one does.
    EXPECT_THROW(md.forward("getFileWithTrackInfo", QVariant(), 0), UnrecognizedSelectorError);
    // Silence covers this case too, though deaf is still in the list: forward then reports 0
    // calls, and forwardWithResult gives an empty optional.
    md.setSilentWhenEmpty(true);
    EXPECT_EQ(md.forward("getFileWithTrackInfo", QVariant(), 0), 0);
    EXPECT_FALSE(md.forwardWithResult<int>("answer", 1).has_value());
}

TEST(Manager, KeepsOneEntryPerDelegateAndReachesThem)
{
    g_calls.clear();
    Manager m;
    Listener a("A");
    m.addDelegate(&a);
    m.addDelegate(&a);
    m.addDelegate(nullptr);
    EXPECT_EQ(m.multiDelegate().count(), 1);
    // Reaches the listener as getFileWithTrackInfo. One entry in g_calls shows that the second
    // addDelegate of the same object added nothing.
    m.reciveTrackInfo(QVariant("t"), 2);
    EXPECT_EQ(g_calls, (std::vector<QString>{"A:t:2"}));
    m.deleteDelegate(&a);
    m.reciveTrackInfo(QVariant("t"), 2);  // silent when empty
    EXPECT_EQ(g_calls.size(), 1u);
    m.addDelegate(&a);
    m.clearAllDelegates();
    EXPECT_EQ(m.multiDelegate().count(), 0);
    EXPECT_EQ(&Manager::shareManager(), &Manager::shareManager());
}

TEST(Manager, WriteLogAppendsLines)
{
    const QString path = Manager::logFilePath();
    EXPECT_TRUE(path.endsWith("/RootDir/log.text"));
    EXPECT_TRUE(path.startsWith(QDir::homePath()));  // inside the test sandbox
    // writeLog appends, so a log left by an earlier run would break both the check that no file
    // exists and the exact text compared at the end.
    QFile::remove(path);
    // An empty text writes no line and does not even create the file.
    Manager::writeLog("");
    EXPECT_FALSE(QFile::exists(path));
    Manager::writeLog("hello");
    Manager::writeLog(QString::fromUtf8("hello 中文"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), QString::fromUtf8("hello\nhello 中文\n"));
}

#include "test_utils_multidelegate.moc"
