#pragma once
// VerbalContentView: the text box of the text panel. It shows the text of what
// is bound; every edit goes into the bound template text layer at once, which
// is announced with "SubtitleChangeTextInEditNotification" (the layer under
// "textModel").

#include "KFSubtitleModels.h"

#include <QWidget>

class KFLabel;
class QPlainTextEdit;
class QScrollArea;

class VerbalContentView : public QWidget {
    Q_OBJECT
public:
    explicit VerbalContentView(QWidget* parent = nullptr);

    KFSubtitleTextModelPtr textModel() const { return m_textModel; }
    void setTextModel(const KFSubtitleTextModelPtr& layer);

    QPlainTextEdit* contentTextView() const { return m_textView; }
    QWidget* contentBorderView() const { return m_border; }
    QString text() const;

    void postSubtitleChangeTextInEditNotification(const KFSubtitleTextModelPtr& layer);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void textDidChange();
    void showText(const QString& s);

    KFSubtitleTextModelPtr m_textModel;
    KFLabel* m_titleLabel;
    QWidget* m_border;
    QWidget* m_lineView;
    QPlainTextEdit* m_textView;
    QString m_shownText; // the text as last taken
    bool m_showing = false;
};
