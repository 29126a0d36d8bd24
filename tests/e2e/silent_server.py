"""A TCP server on 127.0.0.1 that accepts connections and never answers.

Prints its port, then holds every connection open until it is killed.
"""
import socket

server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(16)
print(server.getsockname()[1], flush=True)
held = []
while True:
    connection, _ = server.accept()
    held.append(connection)
