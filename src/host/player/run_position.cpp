#include "host/player/run_position.h"

#include "host/session/chapters.h"

namespace host {

std::string positionText(const RunPosition& p) {
    std::string text;
    if (p.chapter) {
        // Named by where it stands among the chapters, when their number is known
        // and takes this one in.
        bool counted = p.chapters > *p.chapter;
        text = chapterName(*p.chapter, counted ? p.chapters : 0);
        if (counted && *p.chapter > 0 && *p.chapter + 1 < p.chapters) text += " of " + std::to_string(p.chapters - 2);
        text += " - ";
    }
    text += clockText(p.time);
    if (p.total) text += " / " + clockText(*p.total);
    return text;
}

std::string windowTitle(const RunPosition& p, const std::string& extra) {
    return "Lumorix - " + positionText(p) + extra;
}

}  // namespace host
