#pragma once

class Waiter;

// The one place where the program waits for a request: it dispatches the
// application's events until the request has really ended, so timer ticks and
// clicks are handled meanwhile. A handler that starts during the wait runs to
// its end before the waiting one resumes. Asking the application to quit does
// not cut the wait short.
Waiter& eventWaiter();
