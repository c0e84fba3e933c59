/*
 * Drives the competing decoders, two inside this process and two as child processes. gdk-pixbuf is
 * stepped with a simulated clock, and giflib only walks the blocks without decoding pixels.
 * ImageMagick and Pillow go through RunSeconds, which times the child from before the spawn until
 * it has exited. Pillow's result is the number its script prints, not that wall time.
 * ImageMagickPolicyIn has to run before the first convert, since it changes the environment the
 * children receive.
 */
#include "anim_peers.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gif_lib.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

extern char **environ;

namespace anim_peers {

int GdkPixbufPlay(const std::string &path, int frames) {
    GError *error = nullptr;
    GdkPixbufAnimation *animation = gdk_pixbuf_animation_new_from_file(path.c_str(), &error);
    if (!animation) {
        g_clear_error(&error);
        return 0;
    }
    // The iterator's clock is a GTimeVal (deprecated in GLib, still the API).
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GTimeVal clock = {0, 0};
    GdkPixbufAnimationIter *iter = gdk_pixbuf_animation_get_iter(animation, &clock);
    int shown = 0;
    volatile guchar sink = 0;
    for (; shown < frames; ++shown) {
        GdkPixbuf *pixbuf = gdk_pixbuf_animation_iter_get_pixbuf(iter);
        if (!pixbuf) break;
        // The volatile sum makes one byte of each frame a real read that the compiler cannot drop.
        sink = sink + gdk_pixbuf_read_pixels(pixbuf)[0];
        const int delayMs = gdk_pixbuf_animation_iter_get_delay_time(iter);
        if (delayMs < 0) {
            ++shown;  // a still image: its one frame is all there is
            break;
        }
        // The delay is in milliseconds and the clock in microseconds: 40 ms adds 40,000. Advancing
        // by exactly the delay brings the next frame due.
        g_time_val_add(&clock, static_cast<glong>(delayMs) * 1000);
        gdk_pixbuf_animation_iter_advance(iter, &clock);
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_object_unref(iter);
    g_object_unref(animation);
    return shown;
}

namespace {

// Runs argv to its end; wall seconds, or negative when it fails.
double RunSeconds(const char *const argv[], std::string *output) {
    int pipeFds[2];
    if (output && pipe(pipeFds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output) {
        // The child's standard output becomes the pipe's write end. The read end is closed in the
        // child, which has no use for it.
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char *const *>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (output) {
        // The parent's copy of the write end must be closed before reading, or read would never
        // see the end of the output.
        close(pipeFds[1]);
        char buffer[256];
        ssize_t n;
        while (spawned == 0 && (n = read(pipeFds[0], buffer, sizeof buffer)) > 0) output->append(buffer, n);
        close(pipeFds[0]);
    }
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A child killed by a signal or ending with a nonzero status counts as failed, whatever time
    // it took.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

}  // namespace

bool ImageMagickPolicyIn(const std::string &dir) {
    FILE *f = std::fopen((dir + "/policy.xml").c_str(), "w");
    if (!f) return false;
    std::fputs("<policymap>\n"
               "  <policy domain=\"resource\" name=\"memory\" value=\"8GiB\"/>\n"
               "  <policy domain=\"resource\" name=\"map\" value=\"8GiB\"/>\n"
               "  <policy domain=\"resource\" name=\"area\" value=\"4GP\"/>\n"
               "  <policy domain=\"resource\" name=\"disk\" value=\"16GiB\"/>\n"
               "  <policy domain=\"resource\" name=\"thread\" value=\"1\"/>\n"
               "</policymap>\n",
               f);
    // Buffered text may reach the disk only at fclose, so its result is what shows a failed write.
    const bool ok = std::fclose(f) == 0;
    return ok && setenv("MAGICK_CONFIGURE_PATH", dir.c_str(), 1) == 0;
}

double ImageMagickCoalesceSeconds(const std::string &path) {
    // The null: target discards the composited frames, so no encoding is timed. The full program
    // path is needed because posix_spawn does not search PATH.
    const char *argv[] = {"/usr/bin/convert", path.c_str(), "-coalesce", "null:", nullptr};
    return RunSeconds(argv, nullptr);
}

double PillowSecondsPerPass(const std::string &script, const std::string &path) {
    const char *argv[] = {"/usr/bin/python3", script.c_str(), path.c_str(), nullptr};
    std::string output;
    if (RunSeconds(argv, &output) < 0) return -1;
    // Output without a leading number gives 0, which RenderTable leaves out like a failure.
    return std::strtod(output.c_str(), nullptr);
}

int GiflibWalk(const std::string &path) {
    int error = 0;
    GifFileType *gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) return -1;
    int images = 0;
    GifRecordType type;
    bool ok = true;
    do {
        if (DGifGetRecordType(gif, &type) != GIF_OK) {
            ok = false;
            break;
        }
        GifByteType *block = nullptr;
        if (type == IMAGE_DESC_RECORD_TYPE) {
            int codeSize = 0;
            if (DGifGetImageDesc(gif) != GIF_OK || DGifGetCode(gif, &codeSize, &block) != GIF_OK) {
                ok = false;
                break;
            }
            // Steps over the compressed sub-blocks without LZW decoding; giflib sets block to null
            // at the end of the image data.
            while (block && DGifGetCodeNext(gif, &block) == GIF_OK) {
            }
            ++images;
        } else if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            if (DGifGetExtension(gif, &code, &block) != GIF_OK) {
                ok = false;
                break;
            }
            while (block && DGifGetExtensionNext(gif, &block) == GIF_OK) {
            }
        }
    } while (type != TERMINATE_RECORD_TYPE);
    DGifCloseFile(gif, &error);
    // A walk that breaks off returns -1 instead of the images counted so far, so a damaged file
    // cannot pass with a partial count.
    return ok ? images : -1;
}

}  // namespace anim_peers
