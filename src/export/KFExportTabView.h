#pragma once
// The format pickers of the export dialog: a video and an audio page of
// format tiles (KFExportTabView, KFExportFormatView, KFExportFormatCell), and
// the three-button quality row (KFExportQualityView) that the advanced
// settings show too. Choices go up as signals.
#include "KFExportParameters.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

class QPushButton;
class QRadioButton;
class QScrollArea;
class QStackedWidget;

// One format tile.
class KFExportFormatCell : public QWidget
{
    Q_OBJECT
public:
    explicit KFExportFormatCell(QWidget* parent = nullptr);

    KFExportFormat exportFormat() const { return m_exportFormat; }
    // Stores the code and takes its extension as the picture name.
    void setExportFormat(KFExportFormat format);
    const QString& imageName() const { return m_imageName; }
    // Loads "<name>_normal", "<name>_on" and "<name>_selected" and shows the first.
    void setImageName(const QString& name);
    bool selected() const { return m_selected; }
    void setSelected(bool on);
    int selecteTag = 0;

    // The picture shown now.
    const QImage& shownImage() const { return m_shown; }

signals:
    void formatCellClicked(KFExportFormatCell* cell, bool selected);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    KFExportFormat m_exportFormat = 0;
    QString m_imageName;
    QImage m_normal, m_highlighted, m_selectedImage, m_shown;
    bool m_selected = false;
};

// One page of tiles, three to a row.
class KFExportFormatView : public QWidget
{
    Q_OBJECT
public:
    explicit KFExportFormatView(QWidget* parent = nullptr);

    const QList<KFExportFormat>& dataSourceArray() const { return m_formats; }
    void setDataSourceArray(const QList<KFExportFormat>& formats);
    int selectedIndex() const { return m_selectedIndex; }
    // Selects tile `index` and reports its format (also when it was selected).
    void setSelectedIndex(int index);
    const QList<KFExportFormatCell*>& cells() const { return m_cells; }
    // Where tile `index` stands on a page `width` wide.
    static QRectF tileFrame(int index, double width);

signals:
    void formatViewSelectedFormat(KFExportFormatView* view, KFExportFormat format);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void layoutTiles();
    QScrollArea* m_scrollView = nullptr;
    QWidget* m_content = nullptr;
    QList<KFExportFormat> m_formats;
    QList<KFExportFormatCell*> m_cells;
    int m_selectedIndex = 0;
};

// The video and audio pages with their tab buttons.
class KFExportTabView : public QWidget
{
    Q_OBJECT
public:
    explicit KFExportTabView(QWidget* parent = nullptr);

    // Adds (with audio) or removes the audio page.
    void setIsContainsAudio(bool on);
    int selectedIndex() const { return m_selectedIndex; }
    // Shows page 0 (video) or 1 (audio) and has it report its format again.
    void setSelectedIndex(int index);

    QPushButton* videoButton() const { return m_videoButton; }
    QPushButton* audioButton() const { return m_audioButton; }
    KFExportFormatView* videoFormat() const { return m_videoFormat; }
    KFExportFormatView* audioFormat() const { return m_audioFormat; }
    int pageCount() const;

signals:
    void exportTabViewSelectedFormat(KFExportTabView* view, KFExportFormat format);

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void styleTabButton(QPushButton* b, bool selected);
    KFExportFormatView* makePage(const QList<KFExportFormat>& formats);

    QPushButton* m_videoButton = nullptr;
    QPushButton* m_audioButton = nullptr;
    QStackedWidget* m_tabView = nullptr;
    QWidget* m_lineView = nullptr;
    KFExportFormatView* m_videoFormat = nullptr;
    QPointer<KFExportFormatView> m_audioFormat;
    bool m_containsAudio = false;
    int m_selectedIndex = 0;
};

// The quality row: "高" (0), "标准" (1), "一般" (2).
class KFExportQualityView : public QWidget
{
    Q_OBJECT
public:
    explicit KFExportQualityView(QWidget* parent = nullptr);

    int selectedIndex() const { return m_selectedIndex; }
    // Sets the buttons only; nothing is reported.
    void setSelectedIndex(int index);
    QRadioButton* button(int index) const { return m_buttons[index]; }

signals:
    void qualityViewSelectedIndex(KFExportQualityView* view, int index);

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    QRadioButton* m_buttons[3] = {};
    int m_selectedIndex = 1;
};
