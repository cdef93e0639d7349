/*
 * Turns the text of a key script into items and feeds them to a machine. parseKeyScript checks
 * each name with keyStrokeBytes, which is why KeyFeeder can dereference that lookup untested
 * later. The feeder splits the items in two: attach schedules the timed ones as machine events,
 * and supply hands over the typed ones, one for each wait. attach has to run before supply, since
 * it sets the count of timed keys still ahead.
 */
#include "host/common/key_script.h"

#include "pc/key_layout.h"
#include "util/parse.h"

#include <cctype>
#include <cmath>

namespace host {

std::optional<std::vector<uint8_t>> keyStrokeBytes(const std::string& name) { return pc::keyStrokeBytes(name); }

std::optional<std::vector<KeyItem>> parseKeyScript(const std::string& text, std::string& error) {
    std::vector<KeyItem> items;
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // One past the end stops the loop after the last item; a start equal to the size still
        // gives one empty item, which is skipped.
        start = comma == std::string::npos ? text.size() + 1 : comma + 1;
        // Blanks around items are not part of them, but a single blank is the
        // Space character.
        if (item.size() > 1) {
            while (!item.empty() && std::isspace(static_cast<unsigned char>(item.front()))) item.erase(0, 1);
            while (!item.empty() && std::isspace(static_cast<unsigned char>(item.back()))) item.pop_back();
        }
        if (item.empty()) continue;
        // The split at commas came first, so text:a,b types a and then the key named b.
        if (item.rfind("text:", 0) == 0) {
            for (char c : item.substr(5)) {
                std::string one(1, c);
                if (!keyStrokeBytes(one)) {
                    error = "key script: no key types the character '" + util::excerpt(one) + "'";
                    return std::nullopt;
                }
                items.push_back(KeyItem{false, 0, one});
            }
            continue;
        }
        // A lone @ is no timed item but the character itself.
        if (item[0] == '@' && item.size() > 1) {
            size_t colon = item.find(':');
            if (colon == std::string::npos) {
                error = "key script: timed item '" + util::excerpt(item) + "' needs @SECONDS:NAME";
                return std::nullopt;
            }
            std::string secs = item.substr(1, colon - 1);
            double s = 0;
            if (!util::parseDecimal(secs, s) || s > 1e6) {
                error = "key script: bad time in '" + util::excerpt(item) + "' (0 to 1000000 seconds)";
                return std::nullopt;
            }
            std::string name = item.substr(colon + 1);
            if (!keyStrokeBytes(name)) {
                error = "key script: unknown key '" + util::excerpt(name) + "'";
                return std::nullopt;
            }
            items.push_back(KeyItem{true, s, name});
            continue;
        }
        if (!keyStrokeBytes(item)) {
            error = "key script: unknown key '" + util::excerpt(item) + "'";
            return std::nullopt;
        }
        items.push_back(KeyItem{false, 0, item});
    }
    return items;
}

KeyFeeder::KeyFeeder(std::vector<KeyItem> items) {
    for (auto& i : items) {
        if (i.timed) timed_.push_back(i);
        else typed_.push_back(i.name);
    }
}

void KeyFeeder::attach(pc::MachineControl& m) {
    timedPending_ = timed_.size();
    for (auto& item : timed_) {
        // Rounded to whole nanoseconds: 0.25 becomes 250000000.
        auto at = pc::Nanoseconds(std::llround(item.atSeconds * 1e9));
        auto bytes = *keyStrokeBytes(item.name);
        pc::MachineControl* mp = &m;
        // The event keeps a pointer to this feeder and to the machine, so both must stay in place
        // until it has run.
        m.schedule(
            at,
            [this, mp, bytes] {
                --timedPending_;
                mp->sendKeys(bytes);
            },
            "timed key");
    }
}

bool KeyFeeder::supply(pc::MachineControl& m) {
    if (!m.keysDelivered()) return true;  // bytes are still on their way
    if (!typed_.empty()) {
        m.sendKeys(*keyStrokeBytes(typed_.front()));
        typed_.pop_front();
        return true;
    }
    // True with nothing sent means that a scheduled key will still end the wait.
    return timedPending_ > 0;
}

}  // namespace host
