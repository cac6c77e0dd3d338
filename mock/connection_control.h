// The connections cpp-httplib holds, reached from a request handler by the ports of the
// request, so that a fault can end one as a failing service or network does.
#pragma once

namespace mock {

// The socket of the connection between the mock's `localPort` and the client's
// `remotePort` in this process; -1 when there is none.
int findConnection(int localPort, int remotePort);

// Shuts the connection down both ways (FIN): the client reads the end of the stream.
bool shutConnection(int socket);

// Resets the connection (RST): the client reads "connection reset". The descriptor stays
// open, on a socket connected to nothing, so that its owner's later reads, writes and
// close fail harmlessly and the number is not given to another connection meanwhile.
bool resetConnection(int socket);

// Whether the client has closed or reset its end (what it sent and we did not read aside).
bool clientHasGone(int socket);

}  // namespace mock
