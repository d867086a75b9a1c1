/*
 * Simulates companion apps that the game hands share and login requests to, plus helpers for
 * callback URLs. receive records each request and then, by the app's script, answers at once,
 * keeps the answer back, or shows a CompanionSheet on the key window whose two buttons answer with
 * the confirm or cancel code. An answer becomes a URL through the caller's Responder and reaches
 * the application as an opened URL on a later run-loop turn, with the app's bundle id as source.
 */
#include "services/Companions.h"

#include <algorithm>
#include <cerrno>
#include <charconv>

#include <sys/random.h>

#include "foundation/RunLoop.h"
#include "net/Url.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Device.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Window.h"

namespace services {

namespace {

// Display name and header colour for a companion app; an unknown app gets an empty name and grey.
struct Look {
    const char* name;
    ui::Color colour;
};

Look lookOf(const std::string& app) {
    if (app == kWeChatApp) return {"微信", ui::Color::rgb255(26, 173, 25)};
    if (app == kQQApp) return {"QQ", ui::Color::rgb255(18, 150, 219)};
    if (app == kWeiboApp) return {"微博", ui::Color::rgb255(230, 22, 45)};
    return {"", ui::Color::rgb255(90, 90, 90)};
}

// Starting accounts: two apps get a user id, token and profile, the third an empty account; reset
// rebuilds these, so edits through account() do not outlive it.
std::map<std::string, CompanionAccount> defaultAccounts() {
    std::map<std::string, CompanionAccount> accounts;
    CompanionAccount qq;
    qq.userId = "8F1A2B3C4D5E6F708192A3B4C5D6E7F8";
    qq.accessToken = "5CBC3A0852D5421F365B9D5DAC56180F";
    qq.profile = {{"ret", 0},
                  {"nickname", "答题小能手"},
                  {"gender", "女"},
                  {"figureurl_qq_1", "http://127.0.0.1/avatar/qq_40.png"},
                  {"figureurl_qq_2", "http://127.0.0.1/avatar/qq_100.png"}};
    accounts[kQQApp] = qq;
    CompanionAccount weibo;
    weibo.userId = "5820417396";
    weibo.accessToken = "2.00aBcDeFgHiJkL0123456789xyzQRS";
    weibo.profile = {{"idstr", "5820417396"},
                     {"name", "脑筋急转弯爱好者"},
                     {"screen_name", "脑筋急转弯爱好者"},
                     {"gender", "m"},
                     {"profile_image_url", "http://127.0.0.1/avatar/weibo_50.png"}};
    accounts[kWeiboApp] = weibo;
    accounts[kWeChatApp] = CompanionAccount{};
    return accounts;
}

}  // namespace

Companions& Companions::shared() {
    static Companions instance;
    return instance;
}

Companions::Companions() : m_accounts(defaultAccounts()) {}

std::string Companions::bundleId(const std::string& app) {
    // The idiom is read on every call; two of the apps get a separate id on a Pad, and an unknown
    // app gets an empty one.
    const bool pad = ui::Device::current().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad;
    if (app == kWeChatApp) return "com.tencent.xin";
    if (app == kQQApp) return pad ? "com.tencent.mipadqq" : "com.tencent.mqq";
    if (app == kWeiboApp) return pad ? "com.sina.weibohd" : "com.sina.weibo";
    return {};
}

std::string Companions::displayName(const std::string& app) { return lookOf(app).name; }

void Companions::setScript(const std::string& app, CompanionScript script) { m_scripts[app] = script; }

CompanionScript Companions::script(const std::string& app) const {
    auto it = m_scripts.find(app);
    // An app with no script set is interactive and gets the sheet.
    return it == m_scripts.end() ? CompanionScript::interactive() : it->second;
}

// operator[] adds an empty account for an app not seen before; reset replaces the whole map, so
// drop any kept reference before it.
CompanionAccount& Companions::account(const std::string& app) { return m_accounts[app]; }

void Companions::reset() {
    m_scripts.clear();
    m_accounts = defaultAccounts();
    m_received.clear();
    m_withheld.clear();
    // Only a weak handle is held; the window owns the sheet, so one already gone is simply
    // skipped.
    if (auto sheet = m_sheet.lock()) sheet->removeFromSuperview();
    m_sheet.reset();
}

void Companions::answer(const std::string& app, const Responder& respond, int code) {
    // The responder turns a result code into a callback URL; no responder, or an empty URL, means
    // the game hears nothing back.
    const std::string url = respond ? respond(code) : std::string();
    if (url.empty()) return;
    // The game comes back to the front on a later turn, as after an app switch.
    foundation::RunLoop::main().post([url, source = bundleId(app)] {
        ui::Application::shared().handleOpenURL(url, source);
    });
}

void Companions::receive(CompanionRequest request, int confirmCode, int cancelCode, Responder respond) {
    m_received.push_back(request);
    const std::string app = request.app;
    const CompanionScript scripted = script(app);
    if (scripted.kind == CompanionScript::Kind::Answer) return answer(app, respond, scripted.code);
    if (scripted.kind == CompanionScript::Kind::NoAnswer) {
        // NoAnswer still asks for the URL, even an empty one, but keeps it in m_withheld instead
        // of delivering it.
        if (respond) m_withheld.push_back(respond(scripted.code));
        return;
    }

    // One sheet at a time: a newer request removes the old sheet, whose button callback then never
    // runs, so it goes unanswered.
    if (auto old = m_sheet.lock()) old->removeFromSuperview();
    auto window = ui::Application::shared().keyWindow();
    if (!window) return;
    auto sheet = std::make_shared<CompanionSheet>(window->bounds(), request);
    // The callback captures this, so the Companions object must outlive the sheet, as the static
    // from shared() does.
    sheet->build([this, app, respond, confirmCode, cancelCode](bool confirmed) {
        answer(app, respond, confirmed ? confirmCode : cancelCode);
    });
    window->addSubview(sheet);
    m_sheet = sheet;
}

// ---- the sheet ----

CompanionSheet::CompanionSheet(const ui::Rect& frame, const CompanionRequest& request)
    : ui::View(frame), m_request(request) {}

// Lays out a dimmed backdrop with a centred white panel whose height is summed from its parts. The
// sheet must already be held by a shared_ptr, since the buttons bind through shared_from_this.
void CompanionSheet::build(std::function<void(bool)> onAnswer) {
    m_onAnswer = std::move(onAnswer);
    const Look look = lookOf(m_request.app);
    setBackgroundColor(ui::Color::black(0.45));
    setAutoresizingMask(ui::autoresizing::FlexibleSize);

    const ui::Rect area = bounds();
    // Panel is 360 wide, or 16 short of each side on narrower areas: a 320-wide area gives 288.
    const double width = std::min(360.0, area.width() - 32);
    auto panel = ui::View::create({0, 0, width, 0});
    panel->setBackgroundColor(ui::Color::white());
    panel->layer().setCornerRadius(10);
    panel->setClipsToBounds(true);
    panel->setAutoresizingMask(ui::autoresizing::FlexibleLeftMargin | ui::autoresizing::FlexibleRightMargin |
                               ui::autoresizing::FlexibleTopMargin | ui::autoresizing::FlexibleBottomMargin);
    addSubview(panel);

    auto header = ui::View::create({0, 0, width, 48});
    header->setBackgroundColor(look.colour);
    panel->addSubview(header);
    auto name = ui::Label::create({16, 0, width - 32, 48});
    name->setText(std::string(look.name) + " · " + m_request.heading);
    name->setFont(ui::Font::boldSystem(17));
    name->setTextColor(ui::Color::white());
    header->addSubview(name);

    // Text starts at 16, or at 100 beside a picture, which spans 16 to 88 with a 12-point gap.
    double textLeft = 16;
    if (m_request.picture) {
        auto picture = ui::ImageView::create({16, 64, 72, 72});
        picture->setImage(m_request.picture);
        picture->setContentMode(ui::ContentMode::ScaleAspectFit);
        picture->setBackgroundColor(ui::Color::white(0.95));
        panel->addSubview(picture);
        textLeft = 100;
    }
    // Title and text stack from the top of the picture, each as tall as its lines.
    const double textWidth = width - textLeft - 16;
    const ui::Font titleFont = ui::Font::boldSystem(16);
    // At most two lines and 44 points tall; a title measuring zero height also drops the 6-point
    // gap below it.
    const double titleHeight = std::min(44.0, ui::textSize(m_request.title, titleFont, {textWidth, 44}, 2).height);
    auto title = ui::Label::create({textLeft, 64, textWidth, titleHeight});
    title->setText(m_request.title);
    title->setFont(titleFont);
    title->setTextColor(ui::Color::white(0.1));
    title->setNumberOfLines(2);
    panel->addSubview(title);
    const ui::Font textFont = ui::Font::system(14);
    const double textTop = 64 + titleHeight + (titleHeight > 0 ? 6 : 0);
    // The text gets what is left above 190, up to four lines: a 40-high title puts it at 110 with
    // room for 80.
    const double textHeight = std::min(190 - textTop, ui::textSize(m_request.text, textFont, {textWidth, 190 - textTop}, 4).height);
    auto text = ui::Label::create({textLeft, textTop, textWidth, textHeight});
    text->setText(m_request.text);
    text->setFont(textFont);
    text->setTextColor(ui::Color::white(0.3));
    text->setNumberOfLines(4);
    panel->addSubview(text);
    // Body ends at the picture's bottom (136) or the top margin (64), unless the text runs lower.
    const double bodyBottom = std::max(m_request.picture ? 136.0 : 64.0, textTop + textHeight);
    const double linkHeight = m_request.link.empty() ? 0 : 36;
    // An empty link still gets a label, zero tall, so it adds only its 10-point gap.
    auto link = ui::Label::create({16, bodyBottom + 10, width - 32, linkHeight});
    link->setText(m_request.link);
    link->setFont(ui::Font::system(12));
    link->setTextColor(ui::Color::rgb255(60, 100, 170));
    link->setNumberOfLines(2);
    panel->addSubview(link);

    // Two buttons share what three 16-point margins leave: 288 wide gives 120 each.
    const double buttonWidth = (width - 48) / 2;
    // With a picture, short text and no link: 136 + 10 + 0 + 16 + 40 + 16 = 218.
    const double height = bodyBottom + 10 + linkHeight + 16 + 40 + 16;
    panel->setFrame({(area.width() - width) / 2, (area.height() - height) / 2, width, height});
    auto cancel = ui::Button::create({16, height - 56, buttonWidth, 40});
    cancel->setTitle("取消");
    cancel->setTitleColor(ui::Color::white(0.25));
    cancel->titleLabel()->setFont(ui::Font::system(16));
    cancel->setBackgroundColor(ui::Color::white(0.9));
    cancel->layer().setCornerRadius(6);
    cancel->addTarget(ui::bind(std::static_pointer_cast<CompanionSheet>(shared_from_this()), &CompanionSheet::onCancel,
                               "cancel"),
                      ui::ControlEvent::TouchUpInside);
    panel->addSubview(cancel);
    auto confirm = ui::Button::create({32 + buttonWidth, height - 56, buttonWidth, 40});
    confirm->setTitle(m_request.isLogin ? "确认登录" : "发送");
    confirm->setTitleColor(ui::Color::white());
    confirm->titleLabel()->setFont(ui::Font::boldSystem(16));
    confirm->setBackgroundColor(look.colour);
    confirm->layer().setCornerRadius(6);
    confirm->addTarget(ui::bind(std::static_pointer_cast<CompanionSheet>(shared_from_this()), &CompanionSheet::onConfirm,
                                "send"),
                       ui::ControlEvent::TouchUpInside);
    panel->addSubview(confirm);
}

void CompanionSheet::press(bool confirm) {
    // protector keeps the sheet alive through removeFromSuperview, which may drop the window's
    // last reference, until the callback returns.
    auto protector = shared_from_this();
    // The callback is moved out and cleared first, so a second press finds nothing to call and
    // answers only once.
    auto onAnswer = std::move(m_onAnswer);
    m_onAnswer = nullptr;
    removeFromSuperview();
    if (onAnswer) onAnswer(confirm);
}

void CompanionSheet::onConfirm(ui::Object*) { press(true); }
void CompanionSheet::onCancel(ui::Object*) { press(false); }

// ---- callback URLs ----

namespace callback {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes %XX escapes; a '%' without two hex digits after it rejects the whole text, and '+' stays
// as it is.
std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const int hi = hexValue(text[i + 1]);
        const int lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

}  // namespace

std::optional<Parsed> parse(const std::string& url, const std::string& scheme, const std::vector<std::string>& required,
                            const std::vector<std::string>& allowed) {
    const std::string prefix = scheme + "://";
    if (url.size() <= prefix.size() || url.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    const std::string rest = url.substr(prefix.size());
    const auto mark = rest.find('?');
    if (mark == std::string::npos || mark == 0) return std::nullopt;
    Parsed parsed;
    parsed.scheme = scheme;
    parsed.path = rest.substr(0, mark);
    const std::string query = rest.substr(mark + 1);
    std::size_t start = 0;
    // The <= loops once more after the last '&', so an empty query or a trailing '&' yields an
    // empty pair and fails below.
    while (start <= query.size()) {
        const auto end = std::min(query.find('&', start), query.size());
        const std::string pair = query.substr(start, end - start);
        const auto eq = pair.find('=');
        // A pair needs '=' after a non-empty key; an empty value, as in "k=", is kept.
        if (eq == std::string::npos || eq == 0) return std::nullopt;
        const std::string key = pair.substr(0, eq);
        auto value = percentDecode(std::string_view(pair).substr(eq + 1));
        if (!value) return std::nullopt;
        if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) return std::nullopt;
        if (!parsed.query.emplace(key, std::move(*value)).second) return std::nullopt;
        start = end + 1;
    }
    for (const auto& key : required)
        if (!parsed.query.count(key)) return std::nullopt;
    return parsed;
}

// The whole text must be a base-10 int: empty text, trailing characters, a leading '+' or an
// out-of-range value give nullopt, while "-12" gives -12.
std::optional<int> integer(const std::string& text) {
    int value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first == last) return std::nullopt;
    auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || ptr != last) return std::nullopt;
    return value;
}

// Only integer text counts: "7" gives 7.0, "1.5" gives nullopt.
std::optional<double> number(const std::string& text) {
    auto whole = integer(text);
    if (!whole) return std::nullopt;
    return static_cast<double>(*whole);
}

// Keys go in as given and values through net::percentEncode, in the given order; an empty query
// leaves a trailing '?'.
std::string build(const std::string& scheme, const std::string& path,
                  const std::vector<std::pair<std::string, std::string>>& query) {
    std::string url = scheme + "://" + path + "?";
    bool first = true;
    for (const auto& [key, value] : query) {
        if (!first) url += '&';
        first = false;
        url += key + "=" + net::percentEncode(value);
    }
    return url;
}

namespace {

RandomSource& randomSource() {
    static RandomSource source;
    return source;
}

long systemRandom(void* buffer, std::size_t length) { return static_cast<long>(::getrandom(buffer, length, 0)); }

}  // namespace

// 32 random bytes, gathered across partial reads and interrupted calls, spelled as 64 lowercase
// hex digits.
std::optional<std::string> newSerial() {
    constexpr std::size_t kBytes = 32;
    unsigned char bytes[kBytes];
    const RandomSource& source = randomSource();
    std::size_t filled = 0;
    while (filled < kBytes) {
        // A test source replaces getrandom and is read the same way: a count of bytes written,
        // negative on failure.
        const long got = source ? source(bytes + filled, kBytes - filled) : systemRandom(bytes + filled, kBytes - filled);
        if (got < 0 && errno == EINTR) continue;
        // Any other failure, or a source that gives nothing: no serial rather than a weak one.
        if (got <= 0 || static_cast<std::size_t>(got) > kBytes - filled) return std::nullopt;
        filled += static_cast<std::size_t>(got);
    }
    static const char hex[] = "0123456789abcdef";
    std::string serial;
    serial.reserve(2 * kBytes);
    for (unsigned char b : bytes) {
        // High nibble first: a byte 0xa7 gives "a7".
        serial += hex[b >> 4];
        serial += hex[b & 15];
    }
    return serial;
}

void setRandomSourceForTesting(RandomSource source) { randomSource() = std::move(source); }

}  // namespace callback

}  // namespace services
