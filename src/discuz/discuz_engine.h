// What the pages of a Discuz forum (X3.x, and the thread addresses of older ones) look like.
#pragma once

#include "discuz/forum_engine.h"

namespace qw {

// The engine of every project's forum.
const ForumEngine& Discuz();

// The list address with "?inajax=1", or "&inajax=1" when it already has a query: Discuz's
// short page, the thread list without the site's header and footer.
Text WithInajax(const Text& listAddress);

// The address of the thread that a Discuz thread address names, by its tid, in one form:
// "<folder>forum.php?mod=viewthread&tid=N" for forum.php?mod=viewthread&tid=N&..., the
// rewritten thread-N-P-Q.html, the archiver's ?tid-N.html and the mobile page; the older
// viewthread.php?tid=N as "<folder>viewthread.php?tid=N". Character references ("&amp;")
// are read as the characters they stand for. Any other address comes back as it is.
Text DiscuzThreadKey(const Text& address);

}  // namespace qw
