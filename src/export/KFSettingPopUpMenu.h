#pragma once
// The drop-down list of the picture-size button: one row per choice after the
// first (the button shows the first as its title), the row under the mouse
// highlighted, a click closing the menu and reporting the row's index in the
// host's list.
#include <QList>
#include <QMenu>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <QWidgetAction>

#include <memory>

class KFLabel;

struct KFSettingPopUpModel {
    QString titleString;
};
using KFSettingPopUpModelPtr = std::shared_ptr<KFSettingPopUpModel>;

// The view of one row (155 × 22): the text and, when selected, the highlight.
class KFSettingMenuContentView : public QWidget
{
    Q_OBJECT
public:
    explicit KFSettingMenuContentView(QWidget* parent = nullptr);
    QString titleString() const;
    void setTitleString(const QString& title);
    KFLabel* titleLabel() const { return m_titleLabel; }
    bool isSelected() const { return m_selected; }
    void setIsSelected(bool on);

signals:
    void menuContentViewMouseDown(KFSettingMenuContentView* view);
    void menuContentViewMouseEntered(KFSettingMenuContentView* view);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void changeEvent(QEvent*) override;

private:
    void applyTextColour();

    KFLabel* m_titleLabel = nullptr;
    bool m_selected = false;
};

class KFSettingPopUpMenuItem : public QWidgetAction
{
    Q_OBJECT
public:
    KFSettingPopUpMenuItem(const KFSettingPopUpModelPtr& model, int indexPath, QObject* parent);

    KFSettingMenuContentView* contentView() const { return m_contentView; }
    int viewTag = 0;
    void setPopUpModel(const KFSettingPopUpModelPtr& model);
    bool isSelected() const { return m_selected; }
    void setIsSelected(bool on);

signals:
    void popUpMenuItemMouseDown(KFSettingPopUpMenuItem* item);
    void popUpMenuItemMouseEntered(KFSettingPopUpMenuItem* item);

private:
    KFSettingMenuContentView* m_contentView;
    KFSettingPopUpModelPtr m_model;
    bool m_selected = false;
};

class KFSettingPopUpMenu : public QMenu
{
    Q_OBJECT
public:
    explicit KFSettingPopUpMenu(const QString& title = QString(), QWidget* parent = nullptr);

    const QStringList& titleArray() const { return m_titleArray; }
    // Stores the list; with two texts or more, appends a row for each text after the first.
    void setTitleArray(const QStringList& titles);
    const QList<KFSettingPopUpModelPtr>& dataSourceArray() const { return m_models; }
    // Stores the models and appends one row per model (tags 1, 2, …).
    void setDataSourceArray(const QList<KFSettingPopUpModelPtr>& models);
    QList<KFSettingPopUpMenuItem*> items() const;

signals:
    void settingPopUpMenuSelectedAtIndex(KFSettingPopUpMenu* menu, int index);

private:
    QStringList m_titleArray;
    QList<KFSettingPopUpModelPtr> m_models;
};
