-- The selected colour button: sparks that circle its rim in its colour
-- (dColor 1-5), fading with the journal (dAlpha).
gActive = 0
pAngle = Allocate(1)
pRadius = Allocate(1)
pAge = Allocate(1)
SetNumParticles(120)
SetTexture("images/journal/magic/mote.png")
SetBlendMode(kBlendAdditiveAlpha)

pAngle:Init(fRange(0, 6.2832))
pRadius:Init(fRange(27, 33))
pColor:Init(GetValueFromIndex(dColor, Color(0.45, 1, 0.5, 1), Color(0.8, 0.92, 1, 1), Color(0.3, 0.6, 1, 1),
                              Color(1, 0.5, 0.2, 1), Color(0.75, 0.45, 1, 1)))
pScale:Init(fRange(0.25, 0.5))

pAge:Anim(pAge + fAge())
pPosition:Anim(f2dRotation(pAngle + pAge / 600) * pRadius)
pColor:Anim(fAlpha(pColor, fFade(pAge, 0, 200, 1, 600, 1, 400, 0) * dAlpha))
Anim(fExpire(fLess(1200, pAge)))

local rate = NewParticleGenerator()
function Update(seconds)
  if gActive == 1 then CreateParticles(rate(40, seconds * 1000)) end
end
