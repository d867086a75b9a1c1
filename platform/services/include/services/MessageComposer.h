#pragma once
// The text-message composer stand-in: a screen with the recipients and the body, and Cancel and
// Send in its top bar. It is presented by the caller and reports how it finished to its
// delegate, which dismisses it. Nothing leaves the machine. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/ViewController.h"

namespace services {

enum class MessageComposeResult { Cancelled, Sent, Failed };

class MessageComposeViewController;

class MessageComposeDelegate {
public:
    virtual ~MessageComposeDelegate() = default;
    virtual void messageComposeViewController(MessageComposeViewController& controller,
                                              MessageComposeResult result) = 0;
};

class MessageComposeViewController : public ui::ViewController {
public:
    // Whether the device can send text messages (its profile says).
    static bool canSendText();

    MessageComposeViewController();

    const std::vector<std::string>& recipients() const { return m_recipients; }
    void setRecipients(std::vector<std::string> recipients);
    const std::string& body() const { return m_body; }
    void setBody(std::string body);
    std::shared_ptr<MessageComposeDelegate> messageComposeDelegate() const { return m_delegate.lock(); }
    void setMessageComposeDelegate(std::weak_ptr<MessageComposeDelegate> delegate) { m_delegate = std::move(delegate); }

    // The player's two choices (the buttons, or a test).
    void send();
    void cancel();

    void viewDidLoad() override;

    const std::shared_ptr<ui::Label>& recipientsLabel() const { return m_recipientsLabel; }
    const std::shared_ptr<ui::Label>& bodyLabel() const { return m_bodyLabel; }

private:
    void finish(MessageComposeResult result);
    void refresh();
    void onSend(ui::Object*);
    void onCancel(ui::Object*);

    std::vector<std::string> m_recipients;
    std::string m_body;
    std::weak_ptr<MessageComposeDelegate> m_delegate;
    bool m_finished = false;
    std::shared_ptr<ui::Label> m_recipientsLabel;
    std::shared_ptr<ui::View> m_bubble;
    std::shared_ptr<ui::Label> m_bodyLabel;
};

}  // namespace services
