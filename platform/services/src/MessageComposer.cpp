/*
 * Imitates a text-message compose screen: a top bar with cancel and send, a recipients row and a
 * right-aligned bubble holding the body. Recipients and body may be set before or after the view
 * loads, since refresh only draws once viewDidLoad has made its labels. Send and cancel both go
 * through finish, which tells the weakly held delegate the result once.
 */
#include "services/MessageComposer.h"

#include "ui/Device.h"

namespace services {

namespace {
const ui::Color kBarColour = ui::Color::rgb255(247, 247, 247);
const ui::Color kTint = ui::Color::rgb255(0, 122, 255);
const ui::Color kBubble = ui::Color::rgb255(52, 199, 89);
}  // namespace

bool MessageComposeViewController::canSendText() { return ui::Device::current().canSendText(); }

MessageComposeViewController::MessageComposeViewController() : ui::ViewController() {}

void MessageComposeViewController::setRecipients(std::vector<std::string> recipients) {
    m_recipients = std::move(recipients);
    refresh();
}

void MessageComposeViewController::setBody(std::string body) {
    m_body = std::move(body);
    refresh();
}

// Fixed layout from the top: a 64-point bar, the recipients row from 64 to 108, a rule at 108 and
// the bubble from 130.
void MessageComposeViewController::viewDidLoad() {
    const auto& root = view();
    const ui::Rect area = root->bounds();
    const double width = area.width();
    root->setBackgroundColor(ui::Color::white());

    auto bar = ui::View::create({0, 0, width, 64});
    bar->setBackgroundColor(kBarColour);
    bar->setAutoresizingMask(ui::autoresizing::FlexibleWidth);
    root->addSubview(bar);
    auto title = ui::Label::create({80, 20, width - 160, 44});
    title->setText("新信息");
    title->setFont(ui::Font::boldSystem(17));
    title->setTextAlignment(ui::TextAlignment::Center);
    bar->addSubview(title);

    // The buttons bind through shared_from_this, so the controller must already be held by a
    // shared_ptr.
    auto self = std::static_pointer_cast<MessageComposeViewController>(shared_from_this());
    auto cancel = ui::Button::create({8, 20, 64, 44});
    cancel->setTitle("取消");
    cancel->setTitleColor(kTint);
    cancel->titleLabel()->setFont(ui::Font::system(17));
    cancel->addTarget(ui::bind(self, &MessageComposeViewController::onCancel, "cancel"), ui::ControlEvent::TouchUpInside);
    bar->addSubview(cancel);
    auto send = ui::Button::create({width - 72, 20, 64, 44});
    send->setTitle("发送");
    send->setTitleColor(kTint);
    send->titleLabel()->setFont(ui::Font::boldSystem(17));
    send->setAutoresizingMask(ui::autoresizing::FlexibleLeftMargin);
    send->addTarget(ui::bind(self, &MessageComposeViewController::onSend, "send"), ui::ControlEvent::TouchUpInside);
    bar->addSubview(send);

    auto to = ui::Label::create({12, 64, 70, 44});
    to->setText("收件人：");
    to->setFont(ui::Font::system(15));
    to->setTextColor(ui::Color::white(0.5));
    root->addSubview(to);
    m_recipientsLabel = ui::Label::create({82, 64, width - 94, 44});
    m_recipientsLabel->setFont(ui::Font::system(15));
    m_recipientsLabel->setTextColor(kTint);
    root->addSubview(m_recipientsLabel);
    auto rule = ui::View::create({0, 108, width, 1});
    rule->setBackgroundColor(ui::Color::white(0.85));
    root->addSubview(rule);

    // Zero-sized at the right until refresh fits it to the body.
    m_bubble = ui::View::create({width - 16, 130, 0, 0});
    m_bubble->setBackgroundColor(kBubble);
    m_bubble->layer().setCornerRadius(16);
    root->addSubview(m_bubble);
    m_bodyLabel = ui::Label::create();
    m_bodyLabel->setFont(ui::Font::system(16));
    m_bodyLabel->setTextColor(ui::Color::white());
    m_bodyLabel->setNumberOfLines(0);
    m_bubble->addSubview(m_bodyLabel);
    refresh();
}

void MessageComposeViewController::refresh() {
    // Before viewDidLoad the labels do not exist; the values wait for the refresh at its end.
    if (!m_recipientsLabel) return;
    std::string list;
    // Recipients joined with '、': "a" and "b" give "a、b".
    for (const auto& r : m_recipients) list += (list.empty() ? "" : "、") + r;
    m_recipientsLabel->setText(list);
    m_bodyLabel->setText(m_body);
    // The bubble fits its text, on the right, at most three quarters of the width.
    const double area = view()->bounds().width();
    // Text may be three quarters of the width less the padding: a 320-wide view allows 216, so the
    // bubble is at most 240, 16 from the right edge.
    const ui::Size size = ui::textSize(m_body, m_bodyLabel->font(), {area * 0.75 - 24, 400});
    m_bubble->setFrame({area - 16 - (size.width + 24), 130, size.width + 24, size.height + 20});
    m_bodyLabel->setFrame({12, 10, size.width, size.height});
    // An empty body hides the bubble.
    m_bubble->setHidden(m_body.empty());
}

void MessageComposeViewController::send() { finish(MessageComposeResult::Sent); }
void MessageComposeViewController::cancel() { finish(MessageComposeResult::Cancelled); }
void MessageComposeViewController::onSend(ui::Object*) { send(); }
void MessageComposeViewController::onCancel(ui::Object*) { cancel(); }

void MessageComposeViewController::finish(MessageComposeResult result) {
    // Later sends or cancels are ignored, so the delegate hears one result.
    if (m_finished) return;
    m_finished = true;
    // protector keeps the controller alive while the delegate may dismiss and release it.
    auto protector = shared_from_this();
    if (auto d = m_delegate.lock()) d->messageComposeViewController(*this, result);
}

}  // namespace services
