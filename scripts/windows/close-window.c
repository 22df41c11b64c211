/* Closes one top-level window the way its close button does: one WM_CLOSE posted to that window
 * alone, once its thread is seen handling messages. Run under Wine by check-standalone.sh.
 *
 *   close-window.exe TITLE [ANSWER_TIMEOUT_MS]
 *
 * Why not taskkill: without /F it posts WM_CLOSE to every top-level window of the process, the
 * invisible ones included. A JUCE program keeps its message queue on such a window, which the
 * default window procedure destroys on WM_CLOSE; when that close is handled before the quit
 * request that the main window's close has queued, the quit request is lost with the window and
 * the program runs on with its audio. A user's click on the close button reaches the main window
 * only, and that is what this sends.
 *
 * Exit status: 0 posted, 2 no such window, 3 its thread did not answer in time, 4 the post failed.
 */
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>
#include <windows.h>

enum { defaultAnswerTimeoutMs = 20000 };

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        fwprintf(stderr, L"usage: close-window.exe TITLE [ANSWER_TIMEOUT_MS]\n");
        return 1;
    }
    const wchar_t* title = argv[1];
    const UINT answerTimeoutMs = argc > 2 ? (UINT) wcstoul(argv[2], NULL, 10) : defaultAnswerTimeoutMs;

    HWND window = FindWindowW(NULL, title);
    if (window == NULL) {
        fwprintf(stderr, L"close-window: no top-level window titled \"%ls\"\n", title);
        return 2;
    }

    /* A sent WM_NULL returns only once the window's thread is in its message loop: from then on a
     * posted message is in a queue that is being read. */
    const DWORD start = GetTickCount();
    DWORD_PTR ignored = 0;
    if (SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, answerTimeoutMs, &ignored) == 0) {
        fwprintf(stderr, L"close-window: \"%ls\" did not answer within %u ms\n", title, answerTimeoutMs);
        return 3;
    }
    const DWORD answeredMs = GetTickCount() - start;

    if (! PostMessageW(window, WM_CLOSE, 0, 0)) {
        fwprintf(stderr, L"close-window: posting WM_CLOSE failed (error %lu)\n", GetLastError());
        return 4;
    }
    wprintf(L"close-window: \"%ls\" answered in %lu ms; WM_CLOSE posted\n", title, answeredMs);
    return 0;
}
