#pragma once

#include "UIView.h"

#include <QPointer>

class UIButton;
class UIImageView;
class UILabel;

// A table row: a content view with a text label, a detail label and an image view laid out
// by the cell style, an accessory, background views for normal and selected, and the red
// delete controls of edit mode and swipe-to-delete.
//
// Every part is a child view that code outside may take out and delete (a data source that
// clears the content view before adding its own label does). The cell holds its parts weakly:
// a part that is gone is left out of layout and selection, and the content view, the labels
// and the image view are made again when asked for.
class UITableViewCell : public UIView
{
    Q_OBJECT
public:
    enum class Style { Default, Value1, Value2, Subtitle };
    enum class Accessory { None, DisclosureIndicator, DetailDisclosureButton, Checkmark };
    enum class SelectionStyle { None, Blue, Gray, Default };

    UITableViewCell(Style style, const QString &reuseIdentifier);

    Style style() const { return m_style; }
    QString reuseIdentifier() const { return m_reuseIdentifier; }
    UIView *contentView();
    UILabel *textLabel();
    UILabel *detailTextLabel();
    UIImageView *imageView();

    Accessory accessoryType() const { return m_accessory; }
    void setAccessoryType(Accessory accessory);
    UIView *accessoryView() const { return m_accessoryView.data(); }
    void setAccessoryView(UIView *view);
    void setAccessoryColor(const QColor &color) { m_accessoryColor = color; update(); }
    SelectionStyle selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(SelectionStyle style) { m_selectionStyle = style; }
    UIView *backgroundView() const { return m_backgroundView.data(); }
    void setBackgroundView(UIView *view);
    UIView *selectedBackgroundView() const { return m_selectedBackgroundView.data(); }
    void setSelectedBackgroundView(UIView *view);

    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted, bool animated = false);
    bool isEditing() const { return m_editing; }
    virtual void setEditing(bool editing, bool animated = false);
    bool showsDeleteConfirmation() const;

    // Called by the table before it hands the cell out again.
    virtual void prepareForReuse() {}

    void layoutSubviews() override;

    // Wiring for the table: the delete confirmation and the separator line.
    void showDeleteConfirmation(const QString &title, std::function<void()> onDelete);
    void hideDeleteConfirmation();
    void setSeparator(bool shown, const QColor &color, double inset);
    static constexpr double kEditControlWidth = 38;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateSelectionLook();
    double accessoryWidth() const;
    UIView *defaultSelectedBackground();
    UIView *separatorLine();
    void layoutContent(double width, double height);
    void layoutLabels(double x, double textWidth, double height);

    Style m_style;
    QString m_reuseIdentifier;
    QPointer<UIView> m_contentView;
    QPointer<UILabel> m_textLabel;
    QPointer<UILabel> m_detailTextLabel;
    QPointer<UIImageView> m_imageView;
    Accessory m_accessory = Accessory::None;
    QPointer<UIView> m_accessoryView;
    QColor m_accessoryColor = QColor(199, 199, 204);
    SelectionStyle m_selectionStyle = SelectionStyle::Default;
    QPointer<UIView> m_backgroundView;
    QPointer<UIView> m_selectedBackgroundView;
    QPointer<UIView> m_defaultSelectedBackground;
    QPointer<UIButton> m_deleteButton;
    QPointer<UIView> m_separatorLine;
    bool m_selected = false;
    bool m_highlighted = false;
    bool m_editing = false;
    bool m_separator = true;
    QColor m_separatorColor = QColor(200, 199, 204);
    double m_separatorInset = 15;
};
