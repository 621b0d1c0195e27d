// A caption's box is what its text needs at its size, whatever sizes and texts it
// went through: one shrunk to a speck at size 1 (确定, the panel opened again),
// then given size 60, emptied, given spaces and then its last text, is saved with
// the box a caption given size 60 and that text straight away gets, and so drawn
// at that size, in the preview and the files alike (both draw the saved box).
// The last texts are a table: two lines, only spaces, nothing, a line feed at the
// end.
//
// The panel opened again reads the caption's points-to-pixels scale from its box:
// a speck's box rounded up to whole pixels (5 x 2 where its text needs 2.8 x 1.3)
// read 1.21 in place of 0.80, and the two lines at 60 were saved in a box of
// 0.24 x 0.54 of the picture where the caption given 60 straight away got
// 0.16 x 0.36.
#include "CorpusSession.h"

#include "KFButton.h"
#include "KFEditSegmentView.h"
#include "KFSubtitleModels.h"
#include "OrbitalTextView.h"
#include "KFProjectModel.h"
#include "ProjectFileReader.h"
#include "TextStyleView.h"
#include "VerbalContentView.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <cstdio>
#include <ostream>

namespace {

class CaptionBox : public corpus::Session {
protected:
    // The style tab's 字号 field given `size`.
    static QString typeSize(OrbitalTextView* page, int size)
    {
        if (KFButton* tab = page->segmentView()->buttons().value(0); tab && tab->isVisible())
            wt::click(static_cast<QWidget*>(tab));
        QApplication::processEvents();
        return typeIntoField(page->styleView()->sizeTextField(), QString::number(size))
                   ? QString()
                   : QStringLiteral("no size field");
    }
    // The text box emptied, then `lines` typed, Return between them.
    static QString typeLines(OrbitalTextView* page, const QStringList& lines)
    {
        QPlainTextEdit* box = page->contentView()->contentTextView();
        if (!box->isVisible())
            return QStringLiteral("no text box");
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Backspace);
        QApplication::processEvents();
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0)
                QTest::keyClick(box, Qt::Key_Return);
            wt::typeText(box, lines.at(i));
            QApplication::processEvents();
        }
        return QString();
    }
};

} // namespace

// The text both captions end with, a line each.
struct LastText {
    const char* name;
    QStringList lines;
};
void PrintTo(const LastText& t, std::ostream* os)
{
    *os << t.name;
}

class CaptionBoxLastText : public CaptionBox, public ::testing::WithParamInterface<LastText> {};

TEST_P(CaptionBoxLastText, ACaptionShrunkToASpeckIsSavedWithTheBoxItsTextNeedsAtItsSize)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString recipePath = dir.filePath(QStringLiteral("speck.recipe"));
    {
        QFile f(recipePath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("add video clip2\nat 0\nadd caption text/Caption\nat 0\nadd caption text/Caption\npreview 0.4 0.8 1.2\n");
    }
    const corpus::Recipe recipe = corpus::readRecipe(recipePath);
    ASSERT_TRUE(recipe.error.isEmpty()) << recipe.error.toStdString();
    start(recipe);
    const QString built = build(recipe);
    ASSERT_TRUE(built.isEmpty()) << built.toStdString();

    const QStringList lines = GetParam().lines;
    // The first caption: 字号 1, 确定; opened again: 字号 60, the text emptied,
    // spaces, then the last text.
    QString why = inTextPanel(QStringLiteral("1"), 0, [](OrbitalTextView* page) { return typeSize(page, 1); });
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    why = inTextPanel(QStringLiteral("1"), 0, [&](OrbitalTextView* page) {
        QString w = typeSize(page, 60);
        if (w.isEmpty())
            w = typeLines(page, {});
        if (w.isEmpty())
            w = typeLines(page, {QStringLiteral("   ")});
        return w.isEmpty() ? typeLines(page, lines) : w;
    });
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    // The second: 字号 60 and the last text straight away.
    why = inTextPanel(QStringLiteral("2"), 0, [&](OrbitalTextView* page) {
        const QString w = typeSize(page, 60);
        return w.isEmpty() ? typeLines(page, lines) : w;
    });
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();

    const QString project = dir.filePath(QStringLiteral("speck.pve"));
    ASSERT_TRUE(save(project));
    const ProjectFileReader::Result read = ProjectFileReader::readFile(project);
    ASSERT_TRUE(read.ok());
    std::vector<KFPVERect> boxes; // of each caption's first text layer, in the file's order
    for (const auto& line : read.model->TimeLine)
        for (const auto& record : line->MaterialList)
            for (const KFPVETextModelPtr& layer : record->TextParam) {
                if (layer->TextType != 0)
                    continue;
                boxes.push_back(layer->rcTextPos);
                std::printf("caption %d: size %lld, text \"%s\", box %.4f x %.4f of the picture\n", int(boxes.size()),
                            (long long)layer->FontSize, qPrintable(QString(layer->Text).replace(QLatin1String("\r\n"), QLatin1String("|"))),
                            layer->rcTextPos.Right - layer->rcTextPos.Left, layer->rcTextPos.Bottom - layer->rcTextPos.Top);
                break;
            }
    ASSERT_EQ(boxes.size(), 2u);
    const auto width = [](const KFPVERect& r) { return double(r.Right - r.Left); };
    const auto height = [](const KFPVERect& r) { return double(r.Bottom - r.Top); };
    // A line at 60 fills a good part of the picture's height, even a line of spaces.
    for (const KFPVERect& b : boxes) {
        EXPECT_GT(height(b), 0.1) << "a box of " << width(b) << " x " << height(b) << " of the picture";
        EXPECT_GT(width(b), 0.03) << "a box of " << width(b) << " x " << height(b) << " of the picture";
    }
    EXPECT_NEAR(width(boxes[0]), width(boxes[1]), 0.02 * width(boxes[1]));
    EXPECT_NEAR(height(boxes[0]), height(boxes[1]), 0.02 * height(boxes[1]));
}

INSTANTIATE_TEST_SUITE_P(
    CaptionBox, CaptionBoxLastText,
    ::testing::Values(LastText{"TwoLines", {QStringLiteral("两行"), QStringLiteral("字幕")}},
                      LastText{"OnlySpaces", {QStringLiteral("   ")}},
                      LastText{"Nothing", {}},
                      LastText{"ALineFeedAtTheEnd", {QStringLiteral("字幕"), QString()}}),
    [](const ::testing::TestParamInfo<LastText>& info) { return std::string(info.param.name); });
