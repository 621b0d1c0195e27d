// Opening a project: reading and checking the file, the row layout of a load,
// paths that stay in their root, and the loading dialog with its cancel.
#include "test_save_helpers.h"

#include "KFButton.h"
#include "KFFileManager.h"
#include "KFLabel.h"
#include "KFOpenProgressViewController.h"
#include "ProjectFileReader.h"
#include "TestEnv.h"
#include "TestMedia.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QProgressBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

using namespace saveopen;

namespace {

// Counts the calls, so a test can require that one outcome was reported exactly once and the other
// not at all.
struct OpenDelegate : KFOpenProgressVCDelegate {
    int completed = 0;
    int canceled = 0;
    void openProgressCompleted(KFOpenProgressViewController*) override { ++completed; }
    void openProgressCanceled(KFOpenProgressViewController*) override { ++canceled; }
};

// Answers every GET with the bytes of one file (enough for a package download),
// or with another status line.
class OneFileServer : public QTcpServer
{
public:
    // Sets up the answer but does not listen yet: the test calls listen() and then asks for the
    // port the system picked.
    explicit OneFileServer(const QByteArray& body, const QByteArray& status = "200 OK")
        : m_body(body)
        , m_status(status)
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so they are taken until none
            // is left.
            while (QTcpSocket* s = nextPendingConnection()) {
                // The socket is also the context object, so the connection goes away together with
                // it.
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    // A request can arrive in pieces. The bytes are gathered until the blank line
                    // that ends an HTTP header is there. The buffer belongs to the server and not
                    // to the socket, so this suits a client that asks for one thing at a time.
                    m_request += s->readAll();
                    if (!m_request.contains("\r\n\r\n"))
                        return;
                    // Counted when a header is complete, so a request that comes in several pieces
                    // counts once.
                    ++requests;
                    m_request.clear();
                    s->write("HTTP/1.1 " + m_status + "\r\nContent-Type: image/png\r\nConnection: close\r\nContent-Length: "
                             + QByteArray::number(m_body.size()) + "\r\n\r\n" + m_body);
                    // The socket closes after the bytes still waiting have been written, so the
                    // client gets the whole body.
                    s->disconnectFromHost();
                });
                // deleteLater and not delete, because the socket is still sending its own signal
                // when this runs.
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    // Requests answered over the life of the server; the tests use it to see whether a package was
    // asked for again.
    int requests = 0;

private:
    QByteArray m_body;
    QByteArray m_status;
    QByteArray m_request;
};

// Sends a press and a release to the middle of the button, so a click takes the way a user's click
// takes and not a direct call of the handler.
void clickButton(QWidget* button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

} // namespace

TEST(ProjectOpen, UnreadableOrDamagedFileLeavesTheOpenProjectAsItWas)
{
    ProjectStateGuard guard;
    KFProjectManager& pm = KFProjectManager::sharedManager();
    const QString dir = rwtest::makeTempDir(QStringLiteral("bad"));
    const QString good = dir + QStringLiteral("/good.pve");
    ASSERT_TRUE(writeProjectFile(good, {0, 4}));
    // The text of a valid project. Cut in half further down, it gives a file that begins correctly
    // and breaks off.
    const QByteArray goodText = readAll(good);

    // The state before the open gets values that are easy to recognise: a path, this very model
    // object, ratio 2 and these rows. Each refused file has to leave all four as they are.
    const auto model = std::make_shared<KFProjectModel>();
    const auto rows = rowsOf({0, 1, 2, 5});
    pm.setProjectFile(QStringLiteral("/current/project.pve"));
    pm.setProjectModel(model);
    pm.setAspectRationType(2);
    pm.setCategoryArray(rows);

    // make() writes the file and returns its path. It runs inside the loop, so the files come into
    // being one at a time, just before each is opened.
    struct Case {
        const char* name;
        std::function<QString()> make;
    };
    const Case cases[] = {
        {"not JSON", [&] { QString p = dir + "/garbage.pve"; writeAll(p, "{{{ not json"); return p; }},
        {"cut short", [&] { QString p = dir + "/cut.pve"; writeAll(p, goodText.left(goodText.size() / 2)); return p; }},
        {"empty file", [&] { QString p = dir + "/empty.pve"; writeAll(p, ""); return p; }},
        {"missing", [&] { return dir + "/missing.pve"; }},
        {"a folder", [&] { QString p = dir + "/folder.pve"; QDir().mkpath(p); return p; }},
        {"too large", [&] {
             QString p = dir + "/huge.pve";
             QFile f(p);
             f.open(QIODevice::WriteOnly);
             f.resize(65ll * 1024 * 1024); // sparse
             return p;
         }},
        // Files of the wrong structure: never opened as an empty project, which one
        // save would write over the user's file.
        {"lines a text", [&] { QString p = dir + "/lines.pve"; writeAll(p, R"({"TimeLine":"x"})"); return p; }},
        {"items a number", [&] { QString p = dir + "/items.pve"; writeAll(p, R"({"TimeLine":[{"MaterialList":3}]})"); return p; }},
        {"a line not a record", [&] { QString p = dir + "/line.pve"; writeAll(p, R"({"TimeLine":[[]]})"); return p; }},
        {"a time a text", [&] {
             QString p = dir + "/time.pve";
             // The start time is a JSON text here and not a number. Such a value refuses the whole
             // file; it is not read as 0, which would move the clip without a word.
             writeAll(p, R"({"TimeLine":[{"MaterialList":[{"FilePath":"\a.png","StartTimeLine":"0"}]}]})");
             return p;
         }},
        {"a number only", [&] { QString p = dir + "/number.pve"; writeAll(p, "3"); return p; }},
        {"a time of 9.2e18 us", [&] {
             QString p = dir + "/far.pve";
             // This is the largest signed 64-bit number. It can be read as an integer, but as a
             // time it leaves no room for adding a length, so it is refused.
             writeAll(p, R"({"TimeLine":[{"MaterialList":[{"FilePath":"\a.png","StartTimeLine":9223372036854775807}]}]})");
             return p;
         }},
        {"a million items", [&] { QString p = dir + "/million.pve"; writeAll(p, manyRecords(1, 1000000)); return p; }},
        {"a million lines", [&] { QString p = dir + "/lines.pve"; writeAll(p, manyRecords(1000000, 0)); return p; }},
        // Never left out: the next save would delete the track with its items.
        {"a track of an unknown kind", [&] {
             QString p = dir + "/kind.pve";
             // Two lines, of kind 0 and kind 99. The unknown one is the second, which the message
             // checked below calls "track 2".
             writeProjectFile(p, {0, 99}, QStringLiteral("\\a.png"));
             return p;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.make();
        // Read before and after the open: a refused file must not be changed on disk either.
        const QByteArray before = readAll(path);
        const KFProjectOpenResult r = KFProjectOpening::openFile(path);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.errorMessage.isEmpty());
        EXPECT_EQ(readAll(path), before);
        EXPECT_EQ(pm.projectFile(), QStringLiteral("/current/project.pve"));
        // Compares the pointer, so even an equal model built anew would fail.
        EXPECT_EQ(pm.projectModel(), model);
        EXPECT_EQ(pm.aspectRationType(), 2);
        EXPECT_EQ(pm.categoryArray(), rows);
        // A refused open leaves nothing waiting to be loaded or discarded.
        EXPECT_FALSE(KFProjectOpening::isOpenPending());
    }
    // The file from the last case is still there. The message has to say that the file is damaged,
    // which track is at fault, counted from 1, and the value that was not understood.
    const QString kindMessage = KFProjectOpening::openFile(dir + QStringLiteral("/kind.pve")).errorMessage;
    for (const char* part : {"damaged", "track 2", "\"LineType\" 99"})
        EXPECT_TRUE(kindMessage.contains(QLatin1String(part))) << kindMessage.toStdString() << " lacks " << part;

    // An object without lines is an empty project: it gets the empty rows of a
    // new project, never the rows of the project before.
    const QString empty = dir + QStringLiteral("/empty-object.pve");
    writeAll(empty, "{}");
    ASSERT_TRUE(KFProjectOpening::openFile(empty).ok);
    // The project opened from such a file has no path of its own, so it counts as untitled and not
    // as the file it came from.
    EXPECT_EQ(pm.projectFile(), QString());
    ASSERT_TRUE(loadNow());
    // The rows of a new project: one each of types 0, 1, 2 and 5, without any items.
    EXPECT_EQ(typesOf(pm.categoryArray()), (QList<int64_t>{0, 1, 2, 5}));
    EXPECT_TRUE(pm.materialArrayDic().isEmpty());
}

// A large project is read behind the loading window: its Cancel ends the window at
// once and stops the read; nothing of the file becomes the project.
TEST(ProjectOpen, CancelWhileTheFileIsReadStopsTheReadAtOnce)
{
    ProjectStateGuard guard;
    KFProjectManager& pm = KFProjectManager::sharedManager();
    pm.setProjectFile(QStringLiteral("/current/project.pve"));
    const QString path = rwtest::makeTempDir(QStringLiteral("large")) + QStringLiteral("/large.pve");
    // The project has to be slow enough to read that the poll below catches the read while it is
    // running.
    ASSERT_TRUE(writeAll(path, rwtest::slowToReadProject(30)));

    KFOpenProgressWindowController window;
    auto* view = new KFReadProgressViewController(path);
    window.setContentViewController(view);
    QElapsedTimer sinceCancel;
    // runModal() does not return until the window is done, so the click has to come from a timer
    // that fires inside it.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Waits until the window is up and the read has begun. A click before that would not test
        // a cancel during the read.
        if (!window.isVisible() || !KFProjectOpening::isReadRunning())
            return;
        EXPECT_TRUE(view->cancelButton()->isVisible());
        clickButton(view->cancelButton());
        // Started at the click and nowhere else, so isValid() later tells whether a click took
        // place at all.
        sinceCancel.start();
        // Without this the next tick could click a second time.
        poll.stop();
    });
    poll.start(5);
    window.runModal();
    // If the read had ended before the poll saw it, the clock would never have started and the
    // checks below would prove nothing about a cancel.
    EXPECT_TRUE(sinceCancel.isValid());
    // The window closed because of the cancel and not because the read came to its end.
    EXPECT_TRUE(view->isCancelled());
    EXPECT_FALSE(view->isFinished());
    EXPECT_FALSE(window.isVisible());
    // A hang check only: the read stops at its next look at the cancel.
    EXPECT_TRUE(QTest::qWaitFor([] { return !KFProjectOpening::isReadRunning(); }, 20000));
    std::printf("read stopped %lld ms after Cancel\n", static_cast<long long>(sinceCancel.elapsed()));
    // The path of the project before is still in place, and no half-finished open is left behind.
    EXPECT_EQ(pm.projectFile(), QStringLiteral("/current/project.pve"));
    EXPECT_FALSE(KFProjectOpening::isOpenPending());
}

// A read looks at its cancel as it goes through the text, not only between values:
// a file of a few values, one of them a string of megabytes, stops inside that string.
TEST(ProjectOpen, ACancelIsSeenInsideOneLongValue)
{
    const QByteArray longText(8 * 1024 * 1024, 'x');
    const QByteArray text = "{\"AspectRation\":0,\"TimeLine\":[{\"LineType\":0,\"LineIndex\":0,\"MaterialList\":[{"
                            "\"FilePath\":\"clip.mp4\",\"StartTimeLine\":0,\"EndCutTime\":1000000,"
                            "\"TotalTime\":1000000,\"strDisplayText\":\"" + longText + "\"}]}]}";
    // The same text is parsed twice. The run without a cancel shows that the text is valid and
    // counts the looks; the run with one shows where the parse stops.
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "read whole");
        // 8 MiB at one look per 64 KiB makes about 128 looks. The floor of 64 leaves room for a
        // different step while still proving that the parser looks inside the long text.
        int asked = 0;
        const ProjectFileReader::Result r = ProjectFileReader::parse(text, [&] {
            ++asked;
            return cancel;
        });
        // Asked many times over the 8 MB (about once per 64 KiB), where the values alone
        // are too few for a single look.
        EXPECT_GE(asked, cancel ? 1 : 64);
        EXPECT_EQ(r.cancelled, cancel);
        if (cancel) {
            // The first yes is enough: the parser does not ask again, and it hands out no partly
            // filled model.
            EXPECT_EQ(asked, 1);
            EXPECT_FALSE(r.model);
        } else {
            ASSERT_TRUE(r.ok()) << r.errorMessage.toStdString();
            ASSERT_EQ(r.model->TimeLine.size(), 1);
            // The long text comes out complete, so the looks in between have not dropped any of
            // it.
            EXPECT_EQ(r.model->TimeLine.first()->MaterialList.first()->strDisplayText.size(), longText.size());
        }
    }
}

// The largest file and the most items a project may hold open as a project; a
// file one byte or one item beyond is refused, the message naming the bound, and
// the project before stays.
TEST(ProjectOpen, FilesAtTheBoundsOpenAndOneBeyondIsRefusedNamingTheBound)
{
    ProjectStateGuard guard;
    KFProjectManager& pm = KFProjectManager::sharedManager();
    pm.setProjectFile(QStringLiteral("/current/project.pve"));
    const QString dir = rwtest::makeTempDir(QStringLiteral("bounds"));
    // dump() returns the path as a JSON text with its quotes and with the backslashes escaped,
    // ready to be joined into the texts below.
    const QByteArray file = QByteArray::fromStdString(
        nlohmann::json(nativeToFileForm(rwtest::makeColorPicture(QStringLiteral("red"), 16, 16)).toStdString()).dump());
    const QByteArray item = R"({"EndCutTime":1000000,"FilePath":)" + file + "}";
    // One item whose display name fills the file to `size` bytes.
    auto ofSize = [&](qint64 size) {
        const QByteArray head = R"({"TimeLine":[{"LineType":0,"MaterialList":[{"EndCutTime":1000000,"FilePath":)" + file
                              + R"(,"strDisplayText":")";
        const QByteArray tail = "\"}]}]}";
        // The filler is the wanted size less the head and the tail, so the file has exactly `size`
        // bytes and the two sizes tested differ by a single one.
        return head + QByteArray(size - head.size() - tail.size(), 'x') + tail;
    };
    // A case without a refusal pattern has to open. One byte over the bound is reported as 257 MB,
    // that is rounded up, so the message does not name the same number for the file and for the
    // limit. The comma in the item count is optional because it depends on how the number is
    // grouped.
    const struct {
        const char* name;
        QByteArray text;
        qsizetype items;   // in the project once opened
        QString refusal;   // what the message says when refused (a pattern)
    } cases[] = {
        {"largest file", ofSize(KFPVE::kMaxProjectFileSize), 1, {}},
        {"a byte more", ofSize(KFPVE::kMaxProjectFileSize + 1), 0,
         QStringLiteral("too large to open \\(257 MB; a project file holds at most 256 MB\\)")},
        {"most items", manyRecords(1, KFPVE::kMaxProjectItems, item), KFPVE::kMaxProjectItems, {}},
        {"an item more", manyRecords(1, KFPVE::kMaxProjectItems + 1, item), 0,
         QStringLiteral("more than 100,?000 items; a project holds at most that many")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same path is written again for each case, so just one large file is on disk at a
        // time.
        const QString path = dir + QStringLiteral("/project.pve");
        ASSERT_TRUE(writeAll(path, c.text));
        const KFProjectOpenResult r = KFProjectOpening::openFile(path);
        if (!c.refusal.isEmpty()) {
            EXPECT_FALSE(r.ok);
            EXPECT_TRUE(r.errorMessage.contains(QRegularExpression(c.refusal))) << r.errorMessage.toStdString();
            EXPECT_EQ(pm.projectFile(), QStringLiteral("/current/project.pve"));
            // Nothing was opened, so there is nothing to load or count.
            continue;
        }
        ASSERT_TRUE(r.ok) << r.errorMessage.toStdString();
        ASSERT_TRUE(loadNow());
        // Counts the items over all rows, which does not depend on the row a record ends up in.
        qsizetype items = 0;
        for (const auto& row : pm.materialArrayDic())
            items += row.size();
        EXPECT_EQ(items, c.items);
        // The project just opened has replaced this path. It is set again because the refused case
        // that follows checks that the path before it stays.
        pm.setProjectFile(QStringLiteral("/current/project.pve"));
    }
}

// After a load the rows stand in the order of their track type, whatever the order of the lines in
// the file, and the basic rows are there even if the file has no line for them.
TEST(ProjectOpen, RowLayoutAfterLoad)
{
    ProjectStateGuard guard;
    KFProjectManager& pm = KFProjectManager::sharedManager();
    const QString picture = rwtest::makeColorPicture(QStringLiteral("yellow"), 32, 32);
    const QString pictureRecord = nativeToFileForm(picture);
    const QString dir = rwtest::makeTempDir(QStringLiteral("rows"));
    // The kinds in the file and the types of the rows are two different numberings: in these cases
    // kind 6 becomes type 1, kind 1 type 2, kind 2 type 3 and kind 4 type 5.
    struct Case {
        const char* name;
        std::initializer_list<uint64_t> lineTypes; // as written in the file
        QList<int64_t> rows;
        QStringList itemRows;                      // rows that hold the lines' items
    };
    const Case cases[] = {
        {"main only", {0}, {0, 1, 2, 5}, {"0"}},
        {"main, PIP, text", {0, 6, 1}, {0, 1, 1, 2, 2, 5}, {"0", "1", "3"}},
        {"music only", {4}, {0, 1, 2, 5, 5}, {"3"}},
        {"filters in the middle", {0, 2, 2, 4}, {0, 1, 2, 3, 3, 5, 5}, {"0", "3", "4", "5"}},
        {"filters last", {0, 2, 2}, {0, 1, 2, 3, 3, 5}, {"0", "3", "4"}},
        {"one filter", {0, 2}, {0, 1, 2, 3, 3, 5}, {"0", "3"}},
        {"lines out of order", {4, 0, 1}, {0, 1, 2, 2, 5, 5}, {"0", "2", "4"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir + QStringLiteral("/p%1.pve").arg(n++);
        // Two records per line, so each row that holds items must have two of them.
        ASSERT_TRUE(writeProjectFile(path, c.lineTypes, pictureRecord, 2));
        ASSERT_TRUE(KFProjectOpening::openFile(path).ok);
        ASSERT_TRUE(loadNow());
        const auto rows = pm.categoryArray();
        EXPECT_EQ(typesOf(rows), c.rows);
        // The key is the index of the row as text. A row without items has no key at all, so the
        // empty rows must be absent here and not present with an empty list.
        EXPECT_EQ(pm.materialArrayDic().keys(), c.itemRows);
        for (const QString& key : c.itemRows)
            EXPECT_EQ(pm.materialArrayDic().value(key).size(), 2) << key.toStdString();
        for (const auto& row : rows)
            EXPECT_EQ(row->isWide(), row->trackType() < 2);
    }
}

TEST(ProjectOpen, AVideoComesBackAsAVideoWhateverItsExtension)
{
    ProjectStateGuard guard;
    KFProjectManager& pm = KFProjectManager::sharedManager();
    const QString dir = rwtest::makeTempDir(QStringLiteral("kinds"));
    // A WebM clip of the user's own, and an mp4 under a name no list knows.
    const QString webm = rwtest::makeTestVideo(0.5, 64, 48, 25, false, QStringLiteral("webm"));
    const QString unnamed = dir + QStringLiteral("/clip.take");
    // The contents are a real video, while the extension says nothing about it, so the name alone
    // cannot lead to the right type.
    ASSERT_TRUE(QFile::copy(rwtest::makeTestVideo(0.5, 64, 48), unnamed));
    struct Case {
        const char* name;
        QString file;
        uint64_t line;  // as written in the file: 0 main, 6 picture in picture
        QString row;
        KFMaterialType expected;
    };
    const Case cases[] = {
        {"webm on main", webm, 0, QStringLiteral("0"), KFMaterialTypeVideo},
        {"webm in pip", webm, 6, QStringLiteral("1"), KFMaterialTypePIPVideo},
        {"odd name in pip", unnamed, 6, QStringLiteral("1"), KFMaterialTypePIPVideo},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir + QStringLiteral("/p%1.pve").arg(n++);
        ASSERT_TRUE(writeProjectFile(path, {c.line}, nativeToFileForm(c.file)));
        ASSERT_TRUE(KFProjectOpening::openFile(path).ok);
        ASSERT_TRUE(loadNow());
        const auto items = pm.materialArrayDic().value(c.row);
        // ASSERT, because first() below needs an entry; a clip that was not recognised could be
        // missing from the row.
        ASSERT_EQ(items.size(), 1);
        EXPECT_EQ(items.first()->materialType(), uint64_t(c.expected));
    }
}

// A path from the file never leads out of the folder it names. What the editor
// does not follow is named in the load's notes, with what it belongs to (the
// next save leaves it out): an item's, an animation's or a transition's file
// outside the library folder or the project's folder, a mask that is no mask of
// the editor's. Archive paths that lead out are kept as offline clips.
TEST(ProjectOpen, PathsFromTheFileStayInTheirRootAndThoseThatLeadOutAreNamed)
{
    ProjectStateGuard guard;
    KFProjectManager& pm = KFProjectManager::sharedManager();
    const QString dir = rwtest::makeTempDir(QStringLiteral("roots"));
    const QString picture = rwtest::makeColorPicture(QStringLiteral("white"), 16, 16);
    QDir().mkpath(dir + QStringLiteral("/p/Material"));
    // One copy lies inside the project's folder and one beside that folder. The paths that lead
    // out therefore point at a file that really exists, and a clip that stays offline shows that
    // the path was not followed, not that it led nowhere.
    ASSERT_TRUE(QFile::copy(picture, dir + QStringLiteral("/p/Material/a.png")));
    ASSERT_TRUE(QFile::copy(picture, dir + QStringLiteral("/outside.png")));
    const QString net = KFFileManager::sharedManager().netMaterialPath();
    // One step up for each slash in the library path and two more, which is enough to reach the
    // root; steps beyond the root change nothing.
    const QString escapes = QString(QStringLiteral("..\\")).repeated(net.count(QLatin1Char('/')) + 2);
    // The leading "*" stands for the library folder. The first slash of dir is cut off because the
    // climb already ends at the root, so the whole path means dir itself.
    const QString outOfLibrary = QStringLiteral("*") + escapes + nativeToFileForm(dir.mid(1));

    KFProjectModel model;
    auto line = std::make_shared<KFPVETimeLineModel>();
    line->LineType = 0;
    // Five records: the first and last name the file in the project's folder ("?"), the second and
    // third climb out of that folder, and the fourth climbs out of the library.
    for (const QString& path : {QStringLiteral("?Material\\a.png"), QStringLiteral("?..\\outside.png"),
                                QStringLiteral("?Material\\..\\..\\outside.png"),
                                outOfLibrary + QStringLiteral("\\escaped.png"), QStringLiteral("?Material\\a.png")})
        line->MaterialList.append(recordOf(path));
    // The clip's own file is good, and just its animation, transition and mask lead out. The clip
    // has to load while these three are dropped.
    const KFPVEMaterialModelPtr& hostile = line->MaterialList[0];
    hostile->strDisplayText = QStringLiteral("first");
    hostile->MA_Config = outOfLibrary + QStringLiteral("\\anim.json");
    hostile->Trans = std::make_shared<KFPVETransitionModel>();
    hostile->Trans->TransFile = outOfLibrary + QStringLiteral("\\wipe.frag");
    hostile->MediaMask = QStringLiteral("|Images\\MediaMask\\detail\\..\\..\\..\\..\\secret.png");
    // The counterpart: the transition leads out again, but the mask is one the editor has, so it
    // must be kept and must not be named.
    const KFPVEMaterialModelPtr& fine = line->MaterialList[4];
    fine->strDisplayText = QStringLiteral("last");
    fine->Trans = std::make_shared<KFPVETransitionModel>();
    fine->Trans->TransFile = QStringLiteral("?..\\..\\fade.frag");
    fine->MediaMask = QStringLiteral("|Images\\MediaMask\\detail\\heart.png");
    model.TimeLine.append(line);
    const QString project = dir + QStringLiteral("/p/p.pve");
    ASSERT_TRUE(ProjectFileWriter::writeFile(project, model));

    ASSERT_TRUE(KFProjectOpening::openFile(project).ok);
    // The load is run step by step here to get at its notes. initProjectData() reads the items
    // into a result, and finishLoad() makes that result the project.
    const KFProjectOpening::LoadResult load = KFProjectOpening::initProjectData();
    const QString notes = KFProjectOpening::notesMessage(load.notes);
    ASSERT_TRUE(KFProjectOpening::finishLoad(load));
    // The archive paths that would lead out are kept as offline clips that never open
    // anything; the network path that leads out is left out.
    const auto items = pm.materialArrayDic().value(QStringLiteral("0"));
    // Four items from five records: the fourth record is left out, so items[3] below is the last
    // record, the one named "last".
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0]->filePath(), dir + QStringLiteral("/p/Material/a.png"));
    EXPECT_FALSE(items[0]->isOffline());
    for (int i : {1, 2}) {
        // The two clips whose paths climb out of the project's folder stay in the row as missing,
        // and the path they show must not be the full path of the file outside.
        EXPECT_EQ(items[i]->offline(), KFTrackMaterialModel::Offline::Missing);
        EXPECT_FALSE(items[i]->filePath().endsWith(QStringLiteral("/outside.png")) &&
                     QFileInfo(items[i]->filePath()).isAbsolute());
    }
    EXPECT_EQ(pm.progressCount(), 5); // skipped records count too
    // Nothing of the paths that lead out is used, and each is named with what it belongs to.
    EXPECT_TRUE(items[0]->media()->maConfig().isEmpty());
    EXPECT_FALSE(items[0]->transitionModel());
    // An empty mask here means that the path was not cut down to its file name and used after all.
    EXPECT_TRUE(items[0]->media()->mediaMask().isEmpty());
    EXPECT_FALSE(items[3]->transitionModel());
    EXPECT_EQ(items[3]->media()->mediaMask(), QStringLiteral("heart"));
    for (const char* named : {"escaped.png", "the animation of first", "anim.json", "the transition of first",
                              "wipe.frag", "the mask of first", "secret.png", "the transition of last", "fade.frag"})
        EXPECT_TRUE(notes.contains(QLatin1String(named))) << named << " not in: " << notes.toStdString();
    // A mask that was accepted has no place in the notes.
    EXPECT_FALSE(notes.contains(QStringLiteral("heart"))) << notes.toStdString();
}

TEST(ProjectOpen, TransitionsAndAnimationsTheEngineDoesNotReadAreNamedWithTheReason)
{
    ProjectStateGuard guard;
    const QString dir = rwtest::makeTempDir(QStringLiteral("special"));
    const QString picture = rwtest::makeColorPicture(QStringLiteral("white"), 16, 16);
    // Opening a pipe for reading waits until someone writes to it. If the load opened these two
    // before looking at their type, it would hang here.
    const QString pipeFrag = dir + QStringLiteral("/pipe.frag");
    const QString pipeJson = dir + QStringLiteral("/pipe.json");
    for (const QString& pipe : {pipeFrag, pipeJson})
        ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString bigFrag = dir + QStringLiteral("/big.frag");
    const QString bigJson = dir + QStringLiteral("/big.json");
    const QString smallFrag = dir + QStringLiteral("/small.frag");
    const QString smallJson = dir + QStringLiteral("/small.json");
    // One byte above the limit, while the small shader below has exactly the limit. Together they
    // fix the bound as inclusive.
    ASSERT_TRUE(writeAll(bigFrag, QByteArray(KFFileManager::kMostShaderBytes + 1, ' ')));
    ASSERT_TRUE(writeAll(bigJson, QByteArray(KFFileManager::kMostAnimationConfigBytes + 1, ' ')));
    ASSERT_TRUE(writeAll(smallFrag, QByteArray(KFFileManager::kMostShaderBytes, ' ')));
    ASSERT_TRUE(writeAll(smallJson, QByteArray("{}")));
    // A clip with a transition and an animation of the same kind of trouble, so each clip should
    // lead to two notes, or to none for the last one.
    struct Clip {
        const char* name;
        QString transition, animation;
    };
    // The device never reaches an end when read, so a load that read until the end of the file
    // would not come back.
    const QList<Clip> clips = {
        {"fifo", pipeFrag, pipeJson},
        {"device", QStringLiteral("/dev/zero"), QStringLiteral("/dev/zero")},
        {"large", bigFrag, bigJson},
        {"fine", smallFrag, smallJson},
    };
    KFProjectModel model;
    auto line = std::make_shared<KFPVETimeLineModel>();
    line->LineType = 0;
    for (int i = 0; i < clips.size(); ++i) {
        // One clip per second (1000000 microseconds), so the clips do not start at the same place
        // and no note about their order gets in.
        auto rec = recordOf(nativeToFileForm(picture), uint64_t(i) * 1000000);
        rec->strDisplayText = QLatin1String(clips[i].name);
        rec->MA_Config = nativeToFileForm(clips[i].animation);
        rec->Trans = std::make_shared<KFPVETransitionModel>();
        rec->Trans->TransFile = nativeToFileForm(clips[i].transition);
        line->MaterialList.append(rec);
    }
    model.TimeLine.append(line);
    const QString project = dir + QStringLiteral("/p.pve");
    ASSERT_TRUE(ProjectFileWriter::writeFile(project, model));

    ASSERT_TRUE(KFProjectOpening::openFile(project).ok);
    const KFProjectOpening::LoadResult load = KFProjectOpening::initProjectData();
    const QString regular = QStringLiteral("not a regular file");
    // Built from the same constants as the files, so the expected text follows when a limit is
    // changed.
    const QString shader = QStringLiteral("larger than %1 KB").arg(KFFileManager::kMostShaderBytes / 1024);
    const QString config = QStringLiteral("larger than %1 KB").arg(KFFileManager::kMostAnimationConfigBytes / 1024);
    const QStringList expected = {
        QStringLiteral("the transition of fifo: %1 (%2)").arg(pipeFrag, regular),
        QStringLiteral("the animation of fifo: %1 (%2)").arg(pipeJson, regular),
        QStringLiteral("the transition of device: /dev/zero (%1)").arg(regular),
        QStringLiteral("the animation of device: /dev/zero (%1)").arg(regular),
        QStringLiteral("the transition of large: %1 (%2)").arg(bigFrag, shader),
        QStringLiteral("the animation of large: %1 (%2)").arg(bigJson, config),
    };
    QStringList named = load.notes.unreadable;
    // Both lists are sorted because the order of the notes does not matter here. Comparing the
    // whole lists also shows that the clip with usable files got no note.
    named.sort();
    QStringList sorted = expected;
    sorted.sort();
    EXPECT_EQ(named, sorted);
    const QString message = KFProjectOpening::notesMessage(load.notes);
    for (const QString& line : expected)
        EXPECT_TRUE(message.contains(line)) << line.toStdString() << " not in: " << message.toStdString();
    // The records are kept as they are: the next save writes them back.
    ASSERT_TRUE(KFProjectOpening::finishLoad(load));
    const auto items = KFProjectManager::sharedManager().materialArrayDic().value(QStringLiteral("0"));
    ASSERT_EQ(items.size(), clips.size());
    // Unlike a path that leads out of its root, a file that cannot be used keeps its path in the
    // item, so that saving does not lose it.
    EXPECT_EQ(items[0]->media()->maConfig(), pipeJson);
}

TEST(ProjectOpen, AProjectInAFolderWhoseNameIsNoUtf8TextSaysSo)
{
    ProjectStateGuard guard;
    // The bytes ff and fe do not occur in valid UTF-8, so this name cannot be turned into text and
    // back without loss.
    const QByteArray folder = QFile::encodeName(rwtest::makeTempDir(QStringLiteral("names"))) + "/bad\xff\xfe" "name";
    // Made with the system call, which takes the bytes as they are; a QString could not carry
    // them.
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    // The project itself is there, under the bytes the folder's name has on disk.
    {
        KFProjectModel model;
        // The writer takes its path as text and so could not write into that folder. The project
        // is written elsewhere first and then moved in by its raw bytes.
        const QString aside = rwtest::makeTempDir(QStringLiteral("names")) + QStringLiteral("/p.pve");
        ASSERT_TRUE(ProjectFileWriter::writeFile(aside, model));
        ASSERT_EQ(::rename(QFile::encodeName(aside).constData(), (folder + "/p.pve").constData()), 0);
    }
    // The decoded path no longer has the two bytes, so it does not name the file that is on disk.
    // Without a check of its own the open could say no more than that the file is missing.
    const QString path = QFile::decodeName(folder + "/p.pve");
    const KFProjectOpenResult opened = KFProjectOpening::openFile(path);
    EXPECT_FALSE(opened.ok);
    EXPECT_TRUE(opened.errorMessage.contains(QStringLiteral("is not valid UTF-8 text")))
        << opened.errorMessage.toStdString();
    // The message has to point at the folder, whose name is the trouble, and not at the file,
    // whose name is fine.
    EXPECT_TRUE(opened.errorMessage.contains(QFile::decodeName(folder))) << opened.errorMessage.toStdString();
    EXPECT_FALSE(opened.errorMessage.contains(QStringLiteral("p.pve"))) << opened.errorMessage.toStdString();
}

TEST(ProjectOpen, LoadingDialogRunsToTheEndAndHandsOver)
{
    ProjectStateGuard guard;
    KFProjectManager& pm = KFProjectManager::sharedManager();
    const QString picture = nativeToFileForm(rwtest::makeColorPicture(QStringLiteral("navy"), 32, 32));
    const QString path = rwtest::makeTempDir(QStringLiteral("dlg")) + QStringLiteral("/p.pve");
    // Two lines with three records each make six records, the number of progress steps expected
    // below.
    ASSERT_TRUE(writeProjectFile(path, {0, 6}, picture, 3));
    ASSERT_TRUE(KFProjectOpening::openFile(path).ok);

    KFOpenProgressWindowController window;
    auto* vc = new KFOpenProgressViewController;
    OpenDelegate delegate;
    vc->mDelegate = &delegate;
    QList<double> shown;
    // Connected before the window runs, so the first step is recorded too.
    QObject::connect(vc->importProgress(), &QProgressBar::valueChanged, [&](int v) { shown.append(v); });
    window.setContentViewController(vc);
    // The texts are checked before the run, while the dialog still shows its starting state.
    EXPECT_EQ(vc->titleLabel()->stringValue(), QStringLiteral("加载项目"));
    EXPECT_EQ(vc->messageLabel()->stringValue(), QStringLiteral("正在加载项目文件，请稍等..."));
    EXPECT_EQ(vc->percentLabel()->stringValue(), QStringLiteral("0%"));
    EXPECT_EQ(vc->cancelButton()->title(), QStringLiteral("取消"));
    // Run as the application's modal window; the run ends when loading returns
    // (or, should it hang, after a while).
    QTimer::singleShot(30000, &window, [&window] { window.endModalSession(); });
    window.runModal();
    // This also covers the time limit above: if the timer had ended the window, nothing would have
    // been completed.
    EXPECT_EQ(delegate.completed, 1);
    EXPECT_EQ(delegate.canceled, 0);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(vc->percentLabel()->stringValue(), QStringLiteral("100%"));
    // valueChanged is sent when the value differs from the one before, so six entries mean six
    // different values on the way up to 100.
    EXPECT_EQ(shown.size(), 6); // one step per record
    EXPECT_EQ(shown.last(), 100);
    // The picture-in-picture line fills row 1, and an empty row of the same type follows it.
    EXPECT_EQ(typesOf(pm.categoryArray()), (QList<int64_t>{0, 1, 1, 2, 5}));
    EXPECT_EQ(pm.materialArrayDic().value(QStringLiteral("1")).size(), 3);
    EXPECT_EQ(pm.projectFile(), path);
    // Once the dialog has handed over, the open is no longer pending and the path of the file has
    // become the project's path.
    EXPECT_FALSE(KFProjectOpening::isOpenPending());
}

// A cancel during the load has to bring back what was there before the open, at once and not just
// when the load has stopped, and the result that still arrives must not undo that.
TEST(ProjectOpen, CancelDiscardsThePartialProject)
{
    ProjectStateGuard guard;
    KFProjectManager& pm = KFProjectManager::sharedManager();
    // Enough records that the load is still running when Cancel is clicked, also
    // on a loaded machine, where the window hears of the progress late.
    const QString video = nativeToFileForm(rwtest::makeTestVideo(0.5, 160, 120));
    const QString path = rwtest::makeTempDir(QStringLiteral("cancel")) + QStringLiteral("/original.pve");
    // Three lines with a third of the permitted items each. The division rounds down, so the total
    // stays within the bound and the file is not refused.
    ASSERT_TRUE(writeProjectFile(path, {0, 6, 4}, video, int(KFPVE::kMaxProjectItems / 3)));

    // These exact objects are compared after the cancel, so it is the old project that has to
    // return and not an equal one.
    const auto previousRows = rowsOf({0, 1, 2, 5});
    const auto previousModel = std::make_shared<KFProjectModel>();
    pm.setProjectFile(QStringLiteral("/before/previous.pve"));
    pm.setProjectModel(previousModel);
    pm.setAspectRationType(0);
    pm.setCategoryArray(previousRows);
    ASSERT_TRUE(KFProjectOpening::openFile(path).ok);
    // The path changes as soon as the file is opened, before any item is loaded. That is why a
    // cancel has something to put back.
    EXPECT_EQ(pm.projectFile(), path);

    KFOpenProgressWindowController window;
    auto* vc = new KFOpenProgressViewController;
    OpenDelegate delegate;
    vc->mDelegate = &delegate;
    window.setContentViewController(vc);
    // Shown and not run as a modal window, so the test keeps control: the events are handled while
    // qWaitFor() waits.
    window.show();
    // Waits for the first sign of progress, so that part of the project has been loaded when the
    // click comes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return vc->progrossVal() > 0; }, 20000));
    // If the load were already over, the click would cancel nothing and the rest of the test would
    // be pointless, so it stops here with a message.
    ASSERT_TRUE(vc->isLoading()) << "the load ended before the click";
    clickButton(vc->cancelButton());
    EXPECT_EQ(delegate.canceled, 1);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(pm.isCancelOpen());
    // The partial project is gone at once: the file being opened is not the project's path.
    EXPECT_EQ(pm.projectFile(), QStringLiteral("/before/previous.pve"));
    EXPECT_EQ(pm.projectModel(), previousModel);

    // The load stops at its next record; its result is dropped.
    ASSERT_TRUE(QTest::qWaitFor([] { return !KFProjectOpening::isLoadRunning(); }, 20000));
    // The load may have sent its result just before it ended. A short turn of the event loop lets
    // that arrive, so the checks below see any effect it would have.
    QTest::qWait(50);
    // Fewer records done than the file holds: the load stopped on the way and did not run to its
    // end unseen.
    EXPECT_LT(pm.progressCount(), pm.materialCount());
    EXPECT_EQ(delegate.completed, 0);
    // Still one call: the end of the cancelled load reports neither a completion nor a second
    // cancel.
    EXPECT_EQ(delegate.canceled, 1);
    EXPECT_EQ(pm.categoryArray(), previousRows);
    EXPECT_TRUE(pm.materialArrayDic().isEmpty());
    EXPECT_EQ(pm.projectFile(), QStringLiteral("/before/previous.pve"));
    EXPECT_FALSE(KFProjectOpening::isOpenPending());
}

// Two opens overlap: the result of the first arrives after the second has begun. It must be
// refused without disturbing the second, which then loads as usual.
TEST(ProjectOpen, LateResultOfAnEarlierOpenChangesNothing)
{
    ProjectStateGuard guard;
    KFProjectManager& pm = KFProjectManager::sharedManager();
    const QString picture = nativeToFileForm(rwtest::makeColorPicture(QStringLiteral("olive"), 16, 16));
    const QString dir = rwtest::makeTempDir(QStringLiteral("late"));
    ASSERT_TRUE(writeProjectFile(dir + QStringLiteral("/a.pve"), {0, 4}, picture));
    ASSERT_TRUE(writeProjectFile(dir + QStringLiteral("/b.pve"), {0}, picture));
    pm.setProjectFile(QStringLiteral("/before.pve"));

    ASSERT_TRUE(KFProjectOpening::openFile(dir + QStringLiteral("/a.pve")).ok);
    // The result of the first file is held back here instead of being handed over.
    const KFProjectOpening::LoadResult late = KFProjectOpening::initProjectData();
    // From here on the pending open belongs to the second file, which makes the held result out of
    // date.
    ASSERT_TRUE(KFProjectOpening::openFile(dir + QStringLiteral("/b.pve")).ok);
    EXPECT_FALSE(KFProjectOpening::finishLoad(late));
    EXPECT_EQ(pm.projectFile(), dir + QStringLiteral("/b.pve"));
    // Refusing the old result must not end the open that is really waiting.
    EXPECT_TRUE(KFProjectOpening::isOpenPending());
    ASSERT_TRUE(loadNow());
    // The rows of the second file alone. The first has a music line as well and would have given
    // 0, 1, 2, 5, 5.
    EXPECT_EQ(typesOf(pm.categoryArray()), (QList<int64_t>{0, 1, 2, 5}));
    EXPECT_EQ(pm.projectFile(), dir + QStringLiteral("/b.pve"));
}

// A clip whose library file is not on disk is fetched from the address the catalogue gives for it,
// while the loading dialog is up.
TEST(ProjectOpen, MissingPackageIsDownloadedWhileTheDialogRuns)
{
    ProjectStateGuard guard;
    KFProjectManager& pm = KFProjectManager::sharedManager();
    const QString picture = rwtest::makeColorPicture(QStringLiteral("purple"), 40, 30);
    // The server hands out the picture's bytes for any address, so what is downloaded can be
    // opened as an overlay.
    OneFileServer server(readAll(picture));
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    // The catalogue lists the overlay "glow"; its file is not in the cache yet.
    const QString net = KFFileManager::sharedManager().netMaterialPath();
    const QString kind = net + QStringLiteral("/overlay");
    QDir().mkpath(kind);
    // The library folder is used by other tests as well. The destructor removes the catalogue and
    // the package even when an ASSERT leaves the test early.
    struct Cleanup {
        QString kind;
        ~Cleanup()
        {
            QFile::remove(kind + QStringLiteral("/SaveList_1.json"));
            QDir(kind + QStringLiteral("/glow")).removeRecursively();
        }
    } cleanup{kind};
    // Written after listen(), since the address needs the port the server got.
    ASSERT_TRUE(writeAll(kind + QStringLiteral("/SaveList_1.json"),
                         QStringLiteral("{\"data\":[{\"name\":\"glow\",\"file\":\"http://127.0.0.1:%1/glow.png\"}]}")
                             .arg(server.serverPort()).toUtf8()));
    const QString cached = kind + QStringLiteral("/glow/glow.png");
    // With the file already in place nothing would be downloaded and the test would show nothing.
    ASSERT_FALSE(QFileInfo::exists(cached));

    KFProjectModel model;
    auto main = std::make_shared<KFPVETimeLineModel>();
    main->LineType = 0;
    main->MaterialList.append(recordOf(nativeToFileForm(picture)));
    auto overlay = std::make_shared<KFPVETimeLineModel>();
    overlay->LineType = 3;
    // The "*" path means overlay/glow/glow.png in the library folder. Its second part is the name
    // looked up in the catalogue.
    overlay->MaterialList.append(recordOf(QStringLiteral("*overlay\\glow\\glow.png")));
    model.TimeLine = {main, overlay};
    const QString path = rwtest::makeTempDir(QStringLiteral("pkg")) + QStringLiteral("/p.pve");
    ASSERT_TRUE(ProjectFileWriter::writeFile(path, model));
    ASSERT_TRUE(KFProjectOpening::openFile(path).ok);

    KFOpenProgressWindowController window;
    auto* vc = new KFOpenProgressViewController;
    OpenDelegate delegate;
    vc->mDelegate = &delegate;
    window.setContentViewController(vc);
    window.show();
    // Waiting this way keeps the event loop running, which both the dialog and the server in this
    // same thread need.
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.completed > 0; }, 30000));
    // One missing package leads to one request.
    EXPECT_EQ(server.requests, 1);
    EXPECT_TRUE(QFileInfo(cached).isFile());
    // Kind 3 in the file becomes a row of type 4. It has index 3, holds the overlay, and is
    // followed by an empty row of its type.
    EXPECT_EQ(typesOf(pm.categoryArray()), (QList<int64_t>{0, 1, 2, 4, 4, 5}));
    const auto overlays = pm.materialArrayDic().value(QStringLiteral("3"));
    ASSERT_EQ(overlays.size(), 1);
    EXPECT_EQ(overlays[0]->filePath(), cached);
    EXPECT_EQ(overlays[0]->materialType(), uint64_t(KFMaterialTypeOverlay));
}

// When a package cannot be had, the clip is not dropped: it is named once, saved with its record
// as it was, and asked for again at the next open.
TEST(ProjectOpen, PackageThatCannotBeFetchedIsNamedKeptAndTriedAgain)
{
    ProjectStateGuard guard;
    KFProjectManager& pm = KFProjectManager::sharedManager();
    const QString picture = rwtest::makeColorPicture(QStringLiteral("maroon"), 24, 24);
    const QString net = KFFileManager::sharedManager().netMaterialPath();
    const QString kind = net + QStringLiteral("/overlay");
    QDir().mkpath(kind);
    // Two ways to fail: the server refuses, or it delivers something that starts like a zip file
    // and is none. The second gets as far as unpacking and may leave files behind.
    struct Case {
        const char* what;
        QByteArray status;
        QByteArray body;
        const char* package;  // the file name of the address
    } cases[] = {
        {"the server has no such package", "404 Not Found", "gone", "spark.png"},
        {"the package does not unpack", "200 OK", "PK\x03\x04 not really a zip", "spark.zip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new server for each case, so the request count starts at 0.
        OneFileServer server(c.body, c.status);
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        // Declared inside the loop, so the folder is cleared between the two cases as well as on
        // an early exit.
        struct Cleanup {
            QString kind;
            ~Cleanup()
            {
                QFile::remove(kind + QStringLiteral("/SaveList_2.json"));
                QDir(kind + QStringLiteral("/spark")).removeRecursively();
            }
        } cleanup{kind};
        ASSERT_TRUE(writeAll(kind + QStringLiteral("/SaveList_2.json"),
                             QStringLiteral("{\"data\":[{\"name\":\"spark\",\"file\":\"http://127.0.0.1:%1/%2\"}]}")
                                 .arg(server.serverPort())
                                 .arg(QLatin1String(c.package))
                                 .toUtf8()));

        KFProjectModel model;
        auto main = std::make_shared<KFPVETimeLineModel>();
        main->LineType = 0;
        main->MaterialList.append(recordOf(nativeToFileForm(picture)));
        auto overlay = std::make_shared<KFPVETimeLineModel>();
        overlay->LineType = 3;
        // A start other than 0, a name with non-ASCII letters and half transparency give the saved
        // record something to lose.
        auto spark = recordOf(QStringLiteral("*overlay\\spark\\spark.png"), 2000000);
        spark->strDisplayText = QStringLiteral("火花 Spark");
        spark->VideoTransparency = 0.5f;
        overlay->MaterialList = {spark};
        model.TimeLine = {main, overlay};
        const QString dir = rwtest::makeTempDir(QStringLiteral("unfetched"));
        ASSERT_TRUE(ProjectFileWriter::writeFile(dir + QStringLiteral("/p.pve"), model));
        ASSERT_TRUE(KFProjectOpening::openFile(dir + QStringLiteral("/p.pve")).ok);

        QWidget owner;
        owner.show();
        // The window gets an owner so that the message box can be found among the owner's
        // children.
        auto* window = new KFOpenProgressWindowController(&owner);
        auto* vc = new KFOpenProgressViewController;
        OpenDelegate delegate;
        vc->mDelegate = &delegate;
        window->setContentViewController(vc);
        window->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.completed > 0; }, 30000));
        // A failed package is asked for once within a load and not again and again.
        EXPECT_EQ(server.requests, 1);
        // One message for the load, naming the item.
        const auto boxes = owner.findChildren<QMessageBox*>(QStringLiteral("loadNotesMessage"));
        // One box and no more, and its text is the same as the one the dialog keeps.
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0]->informativeText().contains(QStringLiteral("火花 Spark")));
        EXPECT_EQ(vc->notesMessage(), boxes[0]->informativeText());
        delete boxes[0];
        // Nothing broken stays in the cache.
        EXPECT_EQ(folderEntries(kind + QStringLiteral("/spark")), QStringList());

        // The item stays, so a save keeps its record.
        const auto overlays = pm.materialArrayDic().value(QStringLiteral("3"));
        ASSERT_EQ(overlays.size(), 1);
        const QString saved = dir + QStringLiteral("/saved.pve");
        // Saves the project with the clip still unavailable, which is the moment its record could
        // get lost.
        ASSERT_TRUE(KFProjectSaving::savePVEToFile(saved, pm.categoryArray(), pm.materialArrayDic()).ok);
        const auto reread = ProjectFileReader::readFile(saved);
        ASSERT_TRUE(reread.ok());
        KFPVEMaterialModelPtr back;
        // Looks for the record by its path, so the search does not depend on the order in which
        // the lines were written.
        for (const auto& line : reread.model->TimeLine)
            for (const auto& rec : line->MaterialList)
                if (rec->FilePath.contains(QStringLiteral("spark")))
                    back = rec;
        ASSERT_NE(back, nullptr);
        // Path, name, times and transparency have to be those of the record written above,
        // although the clip never had a file to work with.
        EXPECT_EQ(back->FilePath, spark->FilePath);
        EXPECT_EQ(back->strDisplayText, spark->strDisplayText);
        EXPECT_EQ(back->StartTimeLine, spark->StartTimeLine);
        EXPECT_EQ(back->EndCutTime, spark->EndCutTime);
        EXPECT_FLOAT_EQ(back->VideoTransparency, 0.5f);

        // The next open of it asks the server again.
        ASSERT_TRUE(KFProjectOpening::openFile(saved).ok);
        const KFProjectOpening::LoadResult again = KFProjectOpening::initProjectData();
        // The count goes from 1 to 2: an earlier failure is not remembered in place of a new
        // attempt.
        EXPECT_EQ(server.requests, 2);
        EXPECT_EQ(again.notes.unfetched, QStringList{QStringLiteral("火花 Spark")});
        // This open is never finished, so it is dropped here; otherwise it would still be pending
        // when the next case begins.
        KFProjectOpening::discardOpen();
    }
}

// A clip whose file is missing (or cannot be read) is kept: it loads offline at its
// saved place and length, the load names the file once, and a save writes its record
// back unchanged; with the file back, the same project opens it as a normal clip.
TEST(ProjectOpen, MissingAndUnreadableMediaAreKeptOffline)
{
    ProjectStateGuard guard;
    KFProjectManager& pm = KFProjectManager::sharedManager();
    const QString dir = rwtest::makeTempDir(QStringLiteral("offline"));
    QStringList files;
    for (int i = 0; i < 4; ++i) {
        const QString f = dir + QStringLiteral("/clip%1.png").arg(i);
        // Each clip gets a file of its own, so one can be moved and another damaged without
        // touching the rest.
        ASSERT_TRUE(QFile::copy(rwtest::makeColorPicture(QStringLiteral("teal"), 16, 16), f));
        files << f;
    }
    KFProjectModel model;
    auto line = std::make_shared<KFPVETimeLineModel>();
    line->LineType = 0;
    for (int i = 0; i < 4; ++i) {
        // The clips start at 0, 1, 2 and 3 seconds, and the contrast runs from 10 to 13, so an
        // exchange of two clips shows up.
        auto rec = recordOf(nativeToFileForm(files[i]), uint64_t(i) * 1000000);
        rec->strDisplayText = QStringLiteral("clip %1").arg(i);
        rec->Contrast = 10 + i; // a setting that must survive
        line->MaterialList.append(rec);
    }
    model.TimeLine.append(line);
    const QString project = dir + QStringLiteral("/p.pve");
    // Written while all four files are still good. The trouble starts after this, as it does for a
    // project opened later.
    ASSERT_TRUE(ProjectFileWriter::writeFile(project, model));

    // The first file goes away, the third is damaged.
    const QString aside = dir + QStringLiteral("/aside.png");
    // Moved and not deleted, because the last part of the test puts it back.
    ASSERT_TRUE(QFile::rename(files[0], aside));
    // The file exists but has no picture in it, which has to be told apart from a missing one.
    ASSERT_TRUE(writeAll(files[2], QByteArray("not a picture")));

    ASSERT_TRUE(KFProjectOpening::openFile(project).ok);
    const KFProjectOpening::LoadResult result = KFProjectOpening::initProjectData();
    // Each list holds exactly one path, so the two good files are not named and the bad ones are
    // not named twice.
    EXPECT_EQ(result.notes.missing, QStringList{QDir::toNativeSeparators(files[0])});
    EXPECT_EQ(result.notes.unreadable, QStringList{QDir::toNativeSeparators(files[2])});
    const QString message = KFProjectOpening::notesMessage(result.notes);
    EXPECT_TRUE(message.contains(QDir::toNativeSeparators(files[0])));
    EXPECT_TRUE(message.contains(QDir::toNativeSeparators(files[2])));
    ASSERT_TRUE(KFProjectOpening::finishLoad(result));
    const auto items = pm.materialArrayDic().value(QStringLiteral("0"));
    ASSERT_EQ(items.size(), 4);
    const KFTrackMaterialModel::Offline want[] = {KFTrackMaterialModel::Offline::Missing, KFTrackMaterialModel::Offline::No,
                                                  KFTrackMaterialModel::Offline::Unreadable, KFTrackMaterialModel::Offline::No};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i]->offline(), want[i]);
        // The place and the length come from the record, since an offline clip has no file to take
        // a length from. The same has to hold for the clips that are online.
        EXPECT_DOUBLE_EQ(items[i]->mediaOriginTime(), double(i));
        EXPECT_DOUBLE_EQ(items[i]->durationOnTimeline(), 1.0);
        EXPECT_EQ(items[i]->media()->contrast(), 10 + i);
    }

    // Saved: four records, the kept ones exactly as they were read.
    const QString saved = dir + QStringLiteral("/saved.pve");
    ASSERT_TRUE(KFProjectSaving::savePVEToFile(saved, pm.categoryArray(), pm.materialArrayDic()).ok);
    const auto reread = ProjectFileReader::readFile(saved);
    ASSERT_TRUE(reread.ok());
    ASSERT_FALSE(reread.model->TimeLine.isEmpty());
    const auto records = reread.model->TimeLine.first()->MaterialList;
    ASSERT_EQ(records.size(), 4);
    // The two offline clips, whose records have to come back exactly.
    for (int i : {0, 2}) {
        SCOPED_TRACE(i);
        // Each record is put alone into a fresh project and both are turned into text. That
        // compares every field the writer knows without listing them, and leaves out the line's
        // own fields.
        KFProjectModel one, original;
        auto a = std::make_shared<KFPVETimeLineModel>(), b = std::make_shared<KFPVETimeLineModel>();
        a->MaterialList.append(records[i]);
        b->MaterialList.append(model.TimeLine.first()->MaterialList[i]);
        one.TimeLine.append(a);
        original.TimeLine.append(b);
        EXPECT_EQ(ProjectFileWriter::toText(one), ProjectFileWriter::toText(original));
    }

    // Moved and trimmed on the timeline while offline: the saved record takes the
    // new place and in and out points, everything else as it was read.
    items[2]->setMediaOriginTime(7.5);
    items[2]->setMediaLeftTime(items[2]->mediaLeftTime() + 0.25);
    const QString moved = dir + QStringLiteral("/moved.pve");
    ASSERT_TRUE(KFProjectSaving::savePVEToFile(moved, pm.categoryArray(), pm.materialArrayDic()).ok);
    const auto movedBack = ProjectFileReader::readFile(moved);
    ASSERT_TRUE(movedBack.ok());
    const auto movedRecords = movedBack.model->TimeLine.first()->MaterialList;
    ASSERT_EQ(movedRecords.size(), 4);
    const auto& was = *model.TimeLine.first()->MaterialList[2];
    const auto& now = *movedRecords.last();  // the latest start is written last
    // Seconds on the timeline become microseconds in the file: 7.5 is written as 7500000.
    EXPECT_EQ(now.StartTimeLine, 7500000u);
    EXPECT_EQ(now.EndTimeLine, was.EndTimeLine + 7500000u - was.StartTimeLine);
    // The trim of 0.25 seconds moves the cut-in point by 250000, while the cut-out point stays
    // where it was.
    EXPECT_EQ(now.StartCutTime, was.StartCutTime + 250000u);
    EXPECT_EQ(now.EndCutTime, was.EndCutTime);
    EXPECT_EQ(now.FilePath, was.FilePath);
    EXPECT_EQ(now.Contrast, was.Contrast);

    // The file back: the saved project opens it as a normal clip.
    ASSERT_TRUE(QFile::rename(aside, files[0]));
    // Opens the first saved file and not the original, so this also proves that the save kept
    // enough to find the clip again.
    ASSERT_TRUE(KFProjectOpening::openFile(saved).ok);
    const auto again = KFProjectOpening::initProjectData();
    // The damaged third file is still damaged; the missing list alone has to be empty now.
    EXPECT_TRUE(again.notes.missing.isEmpty());
    ASSERT_TRUE(KFProjectOpening::finishLoad(again));
    const auto back = pm.materialArrayDic().value(QStringLiteral("0"));
    ASSERT_EQ(back.size(), 4);
    EXPECT_FALSE(back[0]->isOffline());
    EXPECT_EQ(back[0]->filePath(), files[0]);
}

// Clips the main row cannot play as saved: one at the place of the clip before it, and
// one that names no file. Both are kept, named in the load's note, and written back; the
// first now follows the clip it lay on.
TEST(ProjectOpen, MainRowClipsAtOnePlaceOrWithoutAFileAreKeptAndNamed)
{
    ProjectStateGuard guard;
    KFProjectManager& pm = KFProjectManager::sharedManager();
    const QString dir = rwtest::makeTempDir(QStringLiteral("oneplace"));
    const QString picture = dir + QStringLiteral("/p.png");
    ASSERT_TRUE(QFile::copy(rwtest::makeColorPicture(QStringLiteral("teal"), 16, 16), picture));
    KFProjectModel model;
    auto line = std::make_shared<KFPVETimeLineModel>();
    line->LineType = 0;
    // The clips are one second long. The second starts where the first does, and the third has
    // neither a file nor a name.
    const struct {
        QString file;
        uint64_t start;
        const char* name;
    } records[] = {{nativeToFileForm(picture), 0, "first"},
                   {nativeToFileForm(picture), 0, "second"},
                   {QString(QLatin1String("")), 2000000, ""},
                   {nativeToFileForm(picture), 3000000, "last"}};
    for (const auto& r : records) {
        auto rec = recordOf(r.file, r.start);
        rec->strDisplayText = QString::fromUtf8(r.name);
        line->MaterialList.append(rec);
    }
    model.TimeLine.append(line);
    const QString project = dir + QStringLiteral("/p.pve");
    ASSERT_TRUE(ProjectFileWriter::writeFile(project, model));

    ASSERT_TRUE(KFProjectOpening::openFile(project).ok);
    const KFProjectOpening::LoadResult result = KFProjectOpening::initProjectData();
    // The first clip ends at 1.00 s, so the second moves there. The note gives the old place and
    // the new one.
    EXPECT_EQ(result.notes.sequenced, QStringList{QStringLiteral("second (from 0.00 s to 1.00 s)")});
    // With no file and no name to show, the clip is described by its place.
    EXPECT_EQ(result.notes.missing, QStringList{QStringLiteral("a clip without a file, at 2.00 s")});
    const QString message = KFProjectOpening::notesMessage(result.notes);
    // value(0) gives an empty text for an empty list where an index would fail, so the test can go
    // on and report.
    for (const QStringList& named : {result.notes.sequenced, result.notes.missing})
        EXPECT_TRUE(message.contains(named.value(0))) << message.toStdString();
    ASSERT_TRUE(KFProjectOpening::finishLoad(result));
    const auto items = pm.materialArrayDic().value(QStringLiteral("0"));
    ASSERT_EQ(items.size(), 4);
    // The second clip has moved from 0 to 1; the others keep the places they were saved with.
    const double starts[] = {0, 1, 2, 3};
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(items[i]->mediaOriginTime(), starts[i]) << i;
    EXPECT_EQ(items[2]->offline(), KFTrackMaterialModel::Offline::Missing);

    const QString saved = dir + QStringLiteral("/saved.pve");
    ASSERT_TRUE(KFProjectSaving::savePVEToFile(saved, pm.categoryArray(), pm.materialArrayDic()).ok);
    const auto reread = ProjectFileReader::readFile(saved);
    ASSERT_TRUE(reread.ok());
    const auto written = reread.model->TimeLine.first()->MaterialList;
    ASSERT_EQ(written.size(), 4);
    QList<uint64_t> writtenStarts;
    QStringList files;
    for (const auto& rec : written) {
        writtenStarts << rec->StartTimeLine;
        files << rec->FilePath;
    }
    // The new place of the second clip is what gets saved, so the next open finds nothing to move.
    EXPECT_EQ(writtenStarts, (QList<uint64_t>{0, 1000000, 2000000, 3000000}));
    // One record still has no file. In Qt a null text equals an empty one, so this finds it either
    // way.
    EXPECT_EQ(files.count(QString()), 1);
}

// A caption made through the records (a tool's file, the benchmarks') may name no
// template: it is kept in its place on the text row like a clip without a file,
// named, and saved back with every layer and text it had.
TEST(ProjectOpen, ATextItemWithoutAFileComesBackWithItsLayers)
{
    ProjectStateGuard guard;
    KFProjectManager& pm = KFProjectManager::sharedManager();
    const QString dir = rwtest::makeTempDir(QStringLiteral("textnofile"));
    KFProjectModel model;
    auto main = std::make_shared<KFPVETimeLineModel>();
    main->LineType = KFPVELineTypeVideo;
    const QString picture = dir + QStringLiteral("/p.png");
    ASSERT_TRUE(QFile::copy(rwtest::makeColorPicture(QStringLiteral("teal"), 16, 16), picture));
    main->MaterialList.append(recordOf(nativeToFileForm(picture), 0));
    model.TimeLine.append(main);
    auto line = std::make_shared<KFPVETimeLineModel>();
    line->LineType = KFPVELineTypeText;
    // The path is empty and the caption starts at half a second, so a clip put at 0 by default
    // would be noticed.
    auto rec = recordOf(QString(QLatin1String("")), 500000);
    rec->MaterialType = KFMaterialTypeText;
    // Two layers with different texts, one of them not ASCII, show that their number, order and
    // letters are kept.
    const QStringList texts{QStringLiteral("第一行"), QStringLiteral("second layer")};
    for (const QString& text : texts) {
        auto layer = std::make_shared<KFPVETextModel>();
        layer->rcTextPos = {0.1f, 0.3f, 0.1f, 0.9f};
        layer->FontName = QStringLiteral("DejaVu Sans");
        layer->FontSize = 48;
        layer->Transpancy = 1;
        layer->Text = text;
        rec->TextParam.append(layer);
    }
    line->MaterialList.append(rec);
    model.TimeLine.append(line);
    const QString project = dir + QStringLiteral("/t.pve");
    ASSERT_TRUE(ProjectFileWriter::writeFile(project, model));

    ASSERT_TRUE(KFProjectOpening::openFile(project).ok);
    const KFProjectOpening::LoadResult result = KFProjectOpening::initProjectData();
    // The caption is the one thing named. The list is printed on failure to show what else got in.
    ASSERT_EQ(result.notes.missing.size(), 1) << result.notes.missing.join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(KFProjectOpening::finishLoad(result));
    KFTrackMaterialModelPtr caption;
    // Finds the caption by the type of its row, since the index of the text row depends on the
    // rows before it. The index as text is the key to the items.
    for (qsizetype r = 0; r < pm.categoryArray().size(); ++r)
        if (pm.categoryArray().at(r)->trackType() == KFTrackTypeText)
            for (const auto& item : pm.materialArrayDic().value(QString::number(r)))
                caption = item;
    ASSERT_TRUE(caption) << "the text item is gone";
    EXPECT_EQ(caption->offline(), KFTrackMaterialModel::Offline::Missing);
    EXPECT_DOUBLE_EQ(caption->mediaOriginTime(), 0.5);
    // The layers hang on the item even though no template could be loaded for it.
    ASSERT_EQ(caption->subtitlePVEArray().size(), 2);
    // The note uses the item's own name, so the user can find it on the timeline.
    EXPECT_EQ(result.notes.missing.first(), caption->name());

    const QString saved = dir + QStringLiteral("/saved.pve");
    ASSERT_TRUE(KFProjectSaving::savePVEToFile(saved, pm.categoryArray(), pm.materialArrayDic()).ok);
    const auto reread = ProjectFileReader::readFile(saved);
    ASSERT_TRUE(reread.ok());
    KFPVEMaterialModelPtr back;
    for (const auto& l : reread.model->TimeLine) // read back, lines carry their track type
        if (l->LineType == uint64_t(KFTrackTypeText) && !l->MaterialList.isEmpty())
            back = l->MaterialList.first();
    ASSERT_TRUE(back) << "the text item was not saved back";
    // Half a second comes back as 500000 microseconds.
    EXPECT_EQ(back->StartTimeLine, 500000u);
    QStringList backTexts;
    for (const auto& layer : back->TextParam)
        backTexts << layer->Text;
    EXPECT_EQ(backTexts, texts);
}

// Settings a file may hold that nothing here draws (a background on a picture-in-picture
// clip, kept; the file's own chroma key, not kept) are named; a timeline that is
// null is refused by name rather than opened as a new, untitled project.
TEST(ProjectOpen, SettingsNothingDrawsAreNamedAndANullTimelineIsRefused)
{
    ProjectStateGuard guard;
    KFProjectManager& pm = KFProjectManager::sharedManager();
    const QString dir = rwtest::makeTempDir(QStringLiteral("undrawn"));
    const QString picture = dir + QStringLiteral("/p.png");
    ASSERT_TRUE(QFile::copy(rwtest::makeColorPicture(QStringLiteral("teal"), 16, 16), picture));
    KFProjectModel model;
    // The same three clips on the main line (0) and on the picture-in-picture line (6), since a
    // background matters on one and not on the other.
    for (const uint64_t type : {0u, 6u}) {
        auto line = std::make_shared<KFPVETimeLineModel>();
        line->LineType = type;
        for (const char* name : {"plain", "keyed", "backed"}) {
            // The size of the list before the append is the clip's number, so the clips start at
            // 0, 1 and 2 seconds.
            auto rec = recordOf(nativeToFileForm(picture), line->MaterialList.size() * 1000000);
            rec->MaterialType = type;
            rec->strDisplayText = QStringLiteral("%1 %2").arg(type).arg(QLatin1String(name));
            // One clip with the chroma key, one with a background and one with neither, so each
            // note can be traced to a single setting.
            rec->ChromaKey_Enabled = QLatin1String(name) == QLatin1String("keyed");
            rec->bkType = QLatin1String(name) == QLatin1String("backed") ? 1 : 0;
            line->MaterialList.append(rec);
        }
        model.TimeLine.append(line);
    }
    const QString project = dir + QStringLiteral("/p.pve");
    ASSERT_TRUE(ProjectFileWriter::writeFile(project, model));
    ASSERT_TRUE(KFProjectOpening::openFile(project).ok);
    const KFProjectOpening::LoadResult result = KFProjectOpening::initProjectData();
    // A main-track clip draws its background: only the picture-in-picture one is named.
    EXPECT_EQ(result.notes.undrawn, (QStringList{"0 keyed (chroma key, not kept)", "6 keyed (chroma key, not kept)",
                                                 "6 backed (background, kept)"}));
    const QString message = KFProjectOpening::notesMessage(result.notes);
    EXPECT_TRUE(message.contains(QStringLiteral("6 backed (background, kept)"))) << message.toStdString();
    ASSERT_TRUE(KFProjectOpening::finishLoad(result));
    const QString saved = dir + QStringLiteral("/saved.pve");
    ASSERT_TRUE(KFProjectSaving::savePVEToFile(saved, pm.categoryArray(), pm.materialArrayDic()).ok);
    const QByteArray text = readAll(saved);
    // Both clips with a background keep it in the saved file, also the picture-in-picture one
    // where nothing draws it.
    EXPECT_EQ(text.count("\"bkType\":1"), 2);

    const QString nothing = dir + QStringLiteral("/null.pve");
    // A "TimeLine" that is there but null is refused, unlike a file that has no such key at all,
    // which opens as an empty project.
    ASSERT_TRUE(writeAll(nothing, R"({"AspectRation":0,"TimeLine":null})"));
    const KFProjectOpenResult refused = KFProjectOpening::openFile(nothing);
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.errorMessage.contains(QStringLiteral("\"TimeLine\" is null"))) << refused.errorMessage.toStdString();
    ASSERT_TRUE(writeAll(nothing, R"({"AspectRation":0,"TimeLine":[]})"));
    EXPECT_TRUE(KFProjectOpening::openFile(nothing).ok); // an empty timeline is a project
}

// A file of a newer version opens with a note that says so, and a save writes
// back the keys this version does not know, on the header, the line and the item.
TEST(ProjectOpen, FileOfANewerVersionKeepsWhatItDoesNotKnowAndSaysSo)
{
    ProjectStateGuard guard;
    KFProjectManager& pm = KFProjectManager::sharedManager();
    // The application version belongs to the whole process. The old one is stored before the
    // constructor's body sets the new one, and the destructor puts it back even if an ASSERT
    // leaves the test early.
    struct VersionScope {
        QString before = QCoreApplication::applicationVersion();
        VersionScope() { QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0")); }
        ~VersionScope() { QCoreApplication::setApplicationVersion(before); }
    } version;
    const QString picture = rwtest::makeColorPicture(QStringLiteral("teal"), 32, 32);
    const QString dir = rwtest::makeTempDir(QStringLiteral("newer"));
    // Unknown keys are kept in both rounds. The note about a newer version belongs to the first
    // one alone, where 9.9.0 is above the running 0.1.0.
    for (const char* projectVer : {"9.9.0", "0.1.0"}) {
        SCOPED_TRACE(projectVer);
        const nlohmann::json file = {
            {"ProjectVer", projectVer},
            {"Future", {{"a", {1, "x"}}}},
            {"TimeLine",
             {{{"LineType", 6},
               {"LineIndex", 0},
               {"LineFuture", "漢"},
               {"MaterialList",
                {{{"MaterialType", 6},
                  {"FilePath", nativeToFileForm(picture).toStdString()},
                  {"EndCutTime", 1000000},
                  {"TotalTime", 1000000},
                  {"ItemFuture", {{"k", 2.5}}},
                  // The records inside an item: rectangles, regions.
                  {"rcMediaPos", {{"Top", 0}, {"Bottom", 1}, {"Left", 0}, {"Right", 1}, {"PlaceFuture", 1}}},
                  {"rcCrop", {{"Top", 0}, {"Bottom", 1}, {"Left", 0}, {"Right", 1}, {"CropFuture", {1, 2}}}},
                  {"Scale", {{{"StartTimeLine", 0}, {"EndTimeLine", 500000}, {"ZoomFuture", "z"}}}},
                  {"MosaicList", {{{"Top", 0.1}, {"Bottom", 0.2}, {"Left", 0.1}, {"Right", 0.2}, {"MosaicFuture", 2}}}},
                  {"DelogoList", {{{"Top", 0.3}, {"Bottom", 0.4}, {"Left", 0.3}, {"Right", 0.4}, {"LogoFuture", 3}}}}}}}}}},
        };
        const QString path = dir + QStringLiteral("/newer.pve");
        // A value as the newer version wrote it, which no double holds.
        const QByteArray itemFuture = R"("ItemFuture":{"k":2.50,"big":12345678901234567890123})";
        // Puts the raw text in place of the one dump() wrote. This relies on dump() writing
        // without spaces, as the search text does. The trailing zero of 2.50 and the 23-digit
        // number would be lost if the value were read as a double and written again.
        ASSERT_TRUE(writeAll(path, QByteArray::fromStdString(file.dump()).replace(R"("ItemFuture":{"k":2.5})", itemFuture)));
        ASSERT_TRUE(KFProjectOpening::openFile(path).ok);
        const KFProjectOpening::LoadResult load = KFProjectOpening::initProjectData();
        const QString notes = KFProjectOpening::notesMessage(load.notes);
        // Compares the contents; two const char pointers would be compared by address.
        if (QByteArray(projectVer) == "9.9.0") {
            EXPECT_EQ(load.notes.newerVersion, QStringLiteral("9.9.0"));
            EXPECT_TRUE(notes.contains(QStringLiteral("newer version")) && notes.contains(QStringLiteral("9.9.0")))
                << notes.toStdString();
        } else {
            // Keys that are not known give no note by themselves when the version is not newer.
            EXPECT_TRUE(load.notes.isEmpty()) << notes.toStdString();
        }
        ASSERT_TRUE(KFProjectOpening::finishLoad(load));
        const auto pips = pm.materialArrayDic().value(QStringLiteral("1"));
        ASSERT_EQ(pips.size(), 1);
        EXPECT_FALSE(pips[0]->isOffline());

        // Saved, and saved again from a copy of the item (a split or a paste keeps them too).
        auto items = pm.materialArrayDic();
        // The dictionary here is a copy, so the extra item goes into the save and not into the
        // open project.
        items[QStringLiteral("1")].append(pips[0]->copy());
        // Moves the copy behind the first clip, which ends at one second, so the two do not lie on
        // each other.
        items[QStringLiteral("1")][1]->setMediaOriginTime(2);
        const QString saved = dir + QStringLiteral("/saved.pve");
        ASSERT_TRUE(KFProjectSaving::saveProject(pm.categoryArray(), items, saved));
        const QByteArray text = readAll(saved);
        const auto out = nlohmann::json::parse(text.toStdString());
        EXPECT_EQ(out["Future"], file["Future"]);
        // Rows without items are not written, so the one line with clips is all there is.
        ASSERT_EQ(out["TimeLine"].size(), 1u);
        EXPECT_EQ(out["TimeLine"][0]["LineFuture"], "漢");
        ASSERT_EQ(out["TimeLine"][0]["MaterialList"].size(), 2u);
        // Searched in the text and not in the parsed value, because parsing would round the long
        // number. Two hits mean the original and the copy both carry it unchanged.
        EXPECT_EQ(text.count(itemFuture), 2) << text.toStdString();
        const auto& stored = file["TimeLine"][0]["MaterialList"][0];
        // The unknown keys inside the rectangles and regions are checked on both clips, so they
        // have to survive the copy as well as the load and the save.
        for (const auto& item : out["TimeLine"][0]["MaterialList"]) {
            EXPECT_EQ(item["rcMediaPos"]["PlaceFuture"], stored["rcMediaPos"]["PlaceFuture"]);
            EXPECT_EQ(item["rcCrop"]["CropFuture"], stored["rcCrop"]["CropFuture"]);
            EXPECT_EQ(item["Scale"][0]["ZoomFuture"], stored["Scale"][0]["ZoomFuture"]);
            EXPECT_EQ(item["MosaicList"][0]["MosaicFuture"], stored["MosaicList"][0]["MosaicFuture"]);
            EXPECT_EQ(item["DelogoList"][0]["LogoFuture"], stored["DelogoList"][0]["LogoFuture"]);
        }
    }
}
