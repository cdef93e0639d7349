#include "host/player/run_position.h"

#include "host/session/chapters.h"

namespace host {

std::string positionText(const RunPosition& p) {
    if (!p.chapter) return {};
    // Named by where it stands among the chapters, when their number is known
    // and takes this one in.
    bool counted = p.chapters > *p.chapter;
    std::string text = chapterName(*p.chapter, counted ? p.chapters : 0);
    if (counted && *p.chapter > 0 && *p.chapter + 1 < p.chapters) text += " of " + std::to_string(p.chapters - 2);
    text += " - " + clockText(p.time);
    if (p.total) text += " / " + clockText(*p.total);
    return text;
}

std::string windowTitle(const RunPosition& p, const std::string& extra) {
    std::string where = positionText(p);
    return (where.empty() ? "Lumorix" : "Lumorix - " + where) + extra;
}

}  // namespace host
