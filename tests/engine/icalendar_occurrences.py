"""Reads an iCalendar file with python3-icalendar and prints, for each event, its record number,
summary, alarm action and its first times as a calendar program computes them (DTSTART, RRULE
through dateutil, RDATE): "number|summary|alarm|time time ...". The count of times is argv[2]."""
import sys

from dateutil.rrule import rrulestr
from icalendar import Calendar

limit = int(sys.argv[2])
with open(sys.argv[1], "rb") as f:
    calendar = Calendar.from_ical(f.read())
for event in calendar.walk("VEVENT"):
    start = event.decoded("DTSTART")
    times = {start}
    if "RRULE" in event:
        rule = rrulestr(event["RRULE"].to_ical().decode(), dtstart=start)
        for i, t in enumerate(rule):
            if i >= limit:
                break
            times.add(t)
    rdates = event.get("RDATE")
    for group in rdates if isinstance(rdates, list) else ([rdates] if rdates else []):
        times.update(d.dt for d in group.dts)
    alarms = [a.get("ACTION") for a in event.walk("VALARM")]
    first = sorted(times)[:limit]
    print("%s|%s|%s|%s" % (event.get("X-KALVOR-RECORD"), event.get("SUMMARY"), ",".join(alarms),
                           " ".join(t.strftime("%Y-%m-%dT%H:%M:%S") for t in first)))
