#!/usr/bin/env python3
"""Sends an exact number of GET requests over keep-alive connections, one thread per connection,
and fails unless every answer has status 200. Usage: drive.py URL REQUESTS CONNECTIONS"""
import http.client
import sys
import threading
import urllib.parse

url, total, connections = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
parts = urllib.parse.urlsplit(url)
path = parts.path + ("?" + parts.query if parts.query else "")
failures = []


def run(count):
    conn = http.client.HTTPConnection(parts.hostname, parts.port)
    for _ in range(count):
        conn.request("GET", path)
        answer = conn.getresponse()
        answer.read()
        if answer.status != 200:
            failures.append(answer.status)
    conn.close()


threads = [threading.Thread(target=run, args=(total // connections + (i < total % connections),))
           for i in range(connections)]
for t in threads:
    t.start()
for t in threads:
    t.join()
if failures:
    sys.exit(f"{len(failures)} answers other than 200, first {failures[0]}")
