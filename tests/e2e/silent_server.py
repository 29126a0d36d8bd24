"""Test servers on 127.0.0.1 for the end-to-end run.

"silent" (the default) accepts connections and never answers; "auth" answers every request
with 401 and a Basic challenge. Prints its port, then serves until it is killed.
"""
import socket
import sys
import threading

mode = sys.argv[1] if len(sys.argv) > 1 else "silent"
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(16)
print(server.getsockname()[1], flush=True)


def challenge(connection):
    try:
        connection.recv(65536)
        connection.sendall(b"HTTP/1.1 401 Unauthorized\r\n"
                           b"WWW-Authenticate: Basic realm=\"lexoria\"\r\n"
                           b"Content-Length: 0\r\nConnection: close\r\n\r\n")
    finally:
        connection.close()


held = []
while True:
    connection, _ = server.accept()
    if mode == "auth":
        threading.Thread(target=challenge, args=(connection,), daemon=True).start()
    else:
        held.append(connection)
