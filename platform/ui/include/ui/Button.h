#pragma once
// A push button: a title, an image and a background image per control state, laid out side by
// side (image, then title) within the content insets and aligned by the content alignment.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "ui/Control.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

namespace ui {

enum class ButtonType { Custom, System };

class Button : public Control {
public:
    static std::shared_ptr<Button> create(const Rect& frame = {}, ButtonType type = ButtonType::Custom);
    explicit Button(const Rect& frame = {}, ButtonType type = ButtonType::Custom);

    ButtonType buttonType() const { return m_type; }

    // Values per ControlState; a state without its own value shows the normal state's.
    void setTitle(const std::optional<std::string>& title, unsigned state = ControlState::Normal);
    std::optional<std::string> titleForState(unsigned state) const;
    void setTitleColor(std::optional<Color> color, unsigned state = ControlState::Normal);
    Color titleColorForState(unsigned state) const;
    void setImage(std::shared_ptr<Image> image, unsigned state = ControlState::Normal);
    std::shared_ptr<Image> imageForState(unsigned state) const;
    void setBackgroundImage(std::shared_ptr<Image> image, unsigned state = ControlState::Normal);
    std::shared_ptr<Image> backgroundImageForState(unsigned state) const;

    // What shows in the current state.
    std::string currentTitle() const;
    Color currentTitleColor() const;
    std::shared_ptr<Image> currentImage() const;
    std::shared_ptr<Image> currentBackgroundImage() const;

    // The label and image view that show the title and the image (subviews of the button).
    // Set the title font through titleLabel()->setFont.
    const std::shared_ptr<Label>& titleLabel();
    const std::shared_ptr<ImageView>& imageView();

    EdgeInsets contentEdgeInsets() const { return m_contentInsets; }
    void setContentEdgeInsets(EdgeInsets insets);
    EdgeInsets titleEdgeInsets() const { return m_titleInsets; }
    void setTitleEdgeInsets(EdgeInsets insets);
    EdgeInsets imageEdgeInsets() const { return m_imageInsets; }
    void setImageEdgeInsets(EdgeInsets insets);
    // Darkens the image while highlighted (on by default).
    bool adjustsImageWhenHighlighted() const { return m_adjustsImage; }
    void setAdjustsImageWhenHighlighted(bool on) { m_adjustsImage = on; }

    void layoutSubviews() override;
    Size sizeThatFits(Size size) const override;

protected:
    void stateDidChange() override;

private:
    struct StateValues {
        std::optional<std::string> title;
        std::optional<Color> titleColor;
        std::shared_ptr<Image> image;
        std::shared_ptr<Image> backgroundImage;
    };
    const StateValues* valuesFor(unsigned state) const;
    template <class Get>
    auto lookup(unsigned state, Get get) const -> decltype(get(StateValues{}));
    void refresh();

    ButtonType m_type;
    std::map<unsigned, StateValues> m_states;
    std::shared_ptr<Label> m_titleLabel;
    std::shared_ptr<ImageView> m_imageView;
    EdgeInsets m_contentInsets;
    EdgeInsets m_titleInsets;
    EdgeInsets m_imageInsets;
    bool m_adjustsImage = true;
};

}  // namespace ui
