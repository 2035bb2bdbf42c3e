#!/usr/bin/env python3
"""Parses the Agones manifests and checks the fields a fleet of battle servers needs.

Usage: check_manifests.py DIR. Exit 0 when every manifest holds, 1 with one line per problem,
77 (skipped) when PyYAML is missing and CI is not set.
"""
import os
import pathlib
import sys

try:
    import yaml
except ImportError:
    print("PyYAML is not installed (python3-yaml)", file=sys.stderr)
    sys.exit(1 if os.environ.get("CI") == "true" else 77)

problems = []


def need(cond, where, what):
    if not cond:
        problems.append(f"{where}: {what}")
    return cond


def check_gameserver(body, where):
    if not need(isinstance(body, dict), where, "the GameServer body is not a mapping"):
        return
    ports = body.get("ports")
    if need(isinstance(ports, list) and ports, where, "no ports"):
        for p in ports:
            need(isinstance(p.get("name"), str), where, "a port has no name")
            need(p.get("portPolicy") in ("Dynamic", "Static", "Passthrough", "None"), where,
                 f"port policy {p.get('portPolicy')!r}")
            need(p.get("protocol") == "UDP", where, "the battle port must be UDP")
            need(isinstance(p.get("containerPort"), int) and 0 < p["containerPort"] < 65536,
                 where, "containerPort is not a port")
    health = body.get("health", {})
    for key in ("initialDelaySeconds", "periodSeconds", "failureThreshold"):
        need(isinstance(health.get(key), int) and health[key] > 0, where, f"health.{key}")
    containers = (body.get("template") or {}).get("spec", {}).get("containers")
    if not need(isinstance(containers, list) and containers, where, "no containers"):
        return
    names = [c.get("name") for c in containers]
    need(body.get("container") in names, where, "container names no container")
    server = next((c for c in containers if c.get("name") == body.get("container")), containers[0])
    need(isinstance(server.get("image"), str) and server["image"], where, "no image")
    args = server.get("args", [])
    need(all(isinstance(a, str) for a in args), where, "args must be strings")
    need("--agones" in args, where, "the server is not told --agones")
    if "--port" in args and ports:
        i = args.index("--port")
        need(i + 1 < len(args) and args[i + 1] == str(ports[0].get("containerPort")), where,
             "--port differs from the containerPort")
    sc = server.get("securityContext", {})
    need(sc.get("runAsNonRoot") is True, where, "runAsNonRoot is not set")
    need(sc.get("allowPrivilegeEscalation") is False, where, "privilege escalation allowed")
    res = server.get("resources", {})
    need("requests" in res and "limits" in res, where, "resources need requests and limits")


fleets = set()
referenced = []
files = sorted(pathlib.Path(sys.argv[1]).glob("*.yaml"))
need(files, sys.argv[1], "no manifests")
for path in files:
    try:
        docs = [d for d in yaml.safe_load_all(path.read_text()) if d is not None]
    except yaml.YAMLError as e:
        problems.append(f"{path.name}: not YAML: {e}")
        continue
    for doc in docs:
        where = f"{path.name} ({doc.get('kind')})"
        kind, api = doc.get("kind"), doc.get("apiVersion")
        meta = doc.get("metadata") or {}
        need(meta.get("name") or meta.get("generateName"), where, "no name")
        if kind == "GameServer":
            need(api == "agones.dev/v1", where, f"apiVersion {api}")
            check_gameserver(doc.get("spec"), where)
        elif kind == "Fleet":
            need(api == "agones.dev/v1", where, f"apiVersion {api}")
            fleet = doc.get("spec") or {}
            need(isinstance(fleet.get("replicas"), int) and fleet["replicas"] >= 0, where, "replicas")
            need(fleet.get("scheduling", "Packed") in ("Packed", "Distributed"), where, "scheduling")
            check_gameserver((fleet.get("template") or {}).get("spec"), where)
            fleets.add(meta.get("name"))
        elif kind == "FleetAutoscaler":
            need(api == "autoscaling.agones.dev/v1", where, f"apiVersion {api}")
            scaler = doc.get("spec") or {}
            referenced.append((where, scaler.get("fleetName")))
            buf = (scaler.get("policy") or {}).get("buffer") or {}
            need(scaler.get("policy", {}).get("type") == "Buffer", where, "policy type")
            need(0 <= buf.get("minReplicas", -1) <= buf.get("maxReplicas", -1), where,
                 "minReplicas above maxReplicas")
        elif kind == "GameServerAllocation":
            need(api == "allocation.agones.dev/v1", where, f"apiVersion {api}")
            for sel in (doc.get("spec") or {}).get("selectors", []):
                referenced.append((where, sel.get("matchLabels", {}).get("agones.dev/fleet")))
        else:
            problems.append(f"{where}: unexpected kind")

# The backend's --battle-fleet default names this fleet.
need("orvane-battle" in fleets, "fleet.yaml", "no Fleet named orvane-battle")
for where, name in referenced:
    need(name in fleets, where, f"refers to fleet {name!r}, which no manifest defines")

for p in problems:
    print(p, file=sys.stderr)
print(f"{len(files)} manifests checked, {len(problems)} problems")
sys.exit(1 if problems else 0)
