"""The agent beside the wall-to-grid lock window check: talks to the running
editor window over its loopback MCP endpoint (the session descriptor names
the address and the window's instance id).

Usage: wall_grid_lock_agent.py <sessions-folder> <step> [wall-id]
  lockable      prints the id of the first wall that has a grid to lock to,
                with that grid's name; exits 3 when no wall has one
  first-wall    prints the id of the first saved wall
  select <id>   selects the wall in the window
  lock <id>     prints the wall's lock as JSON (null without one)
"""

import glob
import json
import sys
import urllib.request

sessions, step, *rest = sys.argv[1:]
descriptor = sorted(glob.glob(sessions + "/*.session.json"))
if not descriptor:
    sys.exit("no session descriptor in " + sessions)
session = json.load(open(descriptor[0], encoding="utf-8"))
ident = 0


def tool(name, arguments):
    global ident
    ident += 1
    body = json.dumps({"jsonrpc": "2.0", "id": ident, "method": "tools/call",
                       "params": {"name": name, "arguments": arguments}}).encode()
    request = urllib.request.Request(session["url"], data=body, method="POST", headers={
        "Content-Type": "application/json", "Accept": "application/json, text/event-stream",
        "X-DORVEK-Instance": session["instance"]})
    with urllib.request.urlopen(request, timeout=150) as answer:
        reply = json.loads(answer.read())
    result = reply.get("result") or {}
    if "error" in reply or result.get("isError"):
        raise RuntimeError("%s: %s" % (name, json.dumps(reply, ensure_ascii=False)[:300]))
    content = result.get("structuredContent")
    return content if content is not None else json.loads(result["content"][0]["text"])


def guard():
    issues = tool("dorvek_list_issues", {})
    return {"model_id": issues["model_id"], "document_token": issues["document_token"],
            "expected_model_revision": issues["model_revision"]}


def inspect(wall):
    return tool("dorvek_inspect_wall_grid", dict(guard(), wall_id=wall))


if step == "lockable":
    offset = 0
    while True:
        page = tool("dorvek_query_elements", {"category": "Walls", "limit": 500, "offset": offset})
        for element in page.get("elements", []):
            if element["id"] < 1:
                continue
            pairs = inspect(element["id"])["pairs"]
            if pairs:
                print(element["id"], pairs[0]["grid"])
                sys.exit(0)
        offset += len(page.get("elements", []))
        if not page.get("elements") or offset >= page.get("total", 0):
            print("no wall of the model has a grid to lock to", file=sys.stderr)
            sys.exit(3)
elif step == "first-wall":
    page = tool("dorvek_query_elements", {"category": "Walls", "limit": 500, "offset": 0})
    saved = [element["id"] for element in page.get("elements", []) if element["id"] >= 1]
    if not saved:
        sys.exit("the model has no saved wall")
    print(saved[0])
elif step == "select":
    tool("dorvek_select_elements", {"ids": [int(rest[0])]})
elif step == "lock":
    print(json.dumps(inspect(int(rest[0]))["lock"], ensure_ascii=False))
else:
    sys.exit("unknown step " + step)
