// The corpus's animations for the wingifx benches: every GIF of its
// folders (the fuzz seeds left out) that opens with two frames or more,
// read into memory with its canvas and frame count.
#pragma once

#include <dirent.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "anim_timing.h"
#include "wingifx.h"

namespace anim_corpus {

struct Animation {
    std::string label;   // folder/name
    std::vector<unsigned char> bytes;
    unsigned width, height, frames;
};

// ../shared/corpus, or WINGIF_SHARED_DIR's.
inline std::string Folder(const char *sharedDir) {
    const char *env = std::getenv("WINGIF_SHARED_DIR");
    return std::string(env && *env ? env : sharedDir) + "/corpus";
}

inline std::vector<Animation> Animations(const std::string &corpus) {
    std::vector<Animation> found;
    DIR *top = opendir(corpus.c_str());
    if (!top) return found;
    while (dirent *folder = readdir(top)) {
        const std::string sub = folder->d_name;
        if (sub[0] == '.' || sub == "fuzz-seeds") continue;
        DIR *d = opendir((corpus + "/" + sub).c_str());
        if (!d) continue;
        while (dirent *e = readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() < 5 || name.compare(name.size() - 4, 4, ".gif") != 0) continue;
            Animation a{sub + "/" + name, {}, 0, 0, 0};
            WgxDocument *doc = nullptr;
            if (!anim_timing::ReadWhole(corpus + "/" + sub + "/" + name, &a.bytes) ||
                WgxOpenMemory(a.bytes.data(), a.bytes.size(), WGX_MEMORY_BORROW, &doc) != WGX_OK)
                continue;
            WgxDocumentInfo info{};
            info.structSize = sizeof info;
            WgxGetDocumentInfo(doc, &info);
            WgxCloseDocument(doc);
            a.width = info.canvasWidth;
            a.height = info.canvasHeight;
            a.frames = info.frameCount;
            if (a.frames > 1) found.push_back(std::move(a));
        }
        closedir(d);
    }
    closedir(top);
    return found;
}

}  // namespace anim_corpus
